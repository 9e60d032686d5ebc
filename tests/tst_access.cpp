// The window without a mouse and without eyes: names for screen readers, the
// keyboard path, Qt's own texts in Chinese, and status texts too long for
// their panels. What a screen reader hears is checked on a real bus
// (tst_x11ui).

#include "TestFiles.h"
#include "app/Texts.h"
#include "app/TolvaneApplication.h"
#include "app/Unit_main.h"
#include "components/FileDropPan.h"
#include "components/IdleTimer.h"
#include "components/StatusPanels.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"
#include "util/FolderChooser.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>

#include <cerrno>

using namespace TestFiles;

namespace {

bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

// What a screen reader is told as a notification (spoken wherever the focus
// is): the name of the status bar's announcer each time it is shown (that a
// showing announcer is spoken is checked on a real bus, in tst_x11ui).
class Announcements : public QObject
{
public:
    explicit Announcements(StatusPanels *bar)
    {
        m_announcer = bar->findChild<QWidget *>(QStringLiteral("Announcer"));
        if (m_announcer)
            m_announcer->installEventFilter(this);
    }
    bool found() const { return m_announcer != nullptr; }
    QStringList all() const { return m_heard; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_announcer && event->type() == QEvent::Show)
            m_heard << m_announcer->accessibleName();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_announcer = nullptr;
    QStringList m_heard;
};

} // namespace

class AccessTest : public QObject
{
    Q_OBJECT

private slots:
    void everyControlHasAName()
    {
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QList<QWidget *> controls = {form.AIFileDropPan1, form.AIFileDropPan2, form.Label1,
                                     form.Edit1,          form.Button1,        form.ListBox1,
                                     form.StatusBar1};
        for (int i = 0; i < StatusPanels::PanelCount; ++i)
            controls << form.StatusBar1->panel(StatusPanels::Panel(i));
        for (QWidget *control : controls) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
            QVERIFY(iface);
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
        // The field is named by its label, and knows it.
        QCOMPARE(form.Label1->buddy(), form.Edit1);
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(form.Edit1);
        QCOMPARE(field->text(QAccessible::Name), Texts::destinationLabel());
        const auto labels = field->relations(QAccessible::Label);
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [&](const auto &relation) {
            return relation.first->object() == form.Label1;
        }));
        // Empty count panels are still called something.
        QCOMPARE(QAccessible::queryAccessibleInterface(form.StatusBar1->panel(StatusPanels::Copied))
                     ->text(QAccessible::Name),
                 Texts::copiedPanelName());
    }

    void theKeyboardReachesEverything()
    {
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Tab order as laid out: the queue, then the destination field, then
        // the folder button, and round again.
        form.ListBox1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form.ListBox1);
        for (QWidget *next :
             {static_cast<QWidget *>(form.Edit1), static_cast<QWidget *>(form.Button1),
              static_cast<QWidget *>(form.StatusBar1), static_cast<QWidget *>(form.ListBox1)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // The status bar's link: Enter and Space follow it, as a click does,
        // and so does a screen reader's press.
        QObject::disconnect(form.StatusBar1, &StatusPanels::clicked, &form, nullptr);
        QSignalSpy followed(form.StatusBar1, &StatusPanels::clicked);
        form.StatusBar1->setFocus();
        QTRY_VERIFY(form.StatusBar1->hasFocus());
        QTest::keyClick(form.StatusBar1, Qt::Key_Return);
        QTest::keyClick(form.StatusBar1, Qt::Key_Space);
        QCOMPARE(followed.size(), 2);
        QAccessibleActionInterface *actions =
            QAccessible::queryAccessibleInterface(form.StatusBar1)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(followed.size(), 3);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(form.StatusBar1)->text(QAccessible::Description),
            Texts::contactHint());
        // While the bar has the keyboard it shows a focus mark.
        const QImage focused = form.StatusBar1->grab().toImage();
        form.ListBox1->setFocus();
        QTRY_VERIFY(!form.StatusBar1->hasFocus());
        QVERIFY(form.StatusBar1->grab().toImage() != focused);
        // Space on the folder button opens the chooser (answered Cancel).
        form.Button1->setFocus();
        FolderChooser::setNextAnswer(std::nullopt);
        QTest::keyClick(form.Button1, Qt::Key_Space);
        QCOMPARE(FolderChooser::takeUnusedAnswers(), 0);
    }

    void aFailedRowSaysWhyToScreenReadersAndKeys()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const QByteArray gone = dir + "/gone.txt";
        const QByteArray kept = dir + "/kept.txt";
        write(gone, "x");
        write(kept, "x");
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.queue()->appendFiles({gone});
        form.queue()->waitForIntake();
        ::unlink(gone.constData());
        form.setDestination(dir);
        QTRY_COMPARE(form.queue()->failedCount(), 1);
        form.setDestination(dir + "/missing-folder"); // kept waits: no such destination
        form.queue()->appendFiles({kept});
        form.queue()->waitForIntake();

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(form.ListBox1);
        QCOMPARE(list->childCount(), 2);
        const QString why = Texts::failedEntry(CopyReason::SourceMissing);
        struct Row
        {
            QByteArray path;
            QString description;
        };
        const QList<Row> rows{{gone, why}, {kept, QString()}};
        for (int row = 0; row < rows.size(); ++row) {
            QAccessibleInterface *cell = list->child(row);
            QCOMPARE(cell->text(QAccessible::Name), QString::fromUtf8(rows.at(row).path));
            QCOMPARE(cell->text(QAccessible::Description), rows.at(row).description);
        }

        // Ctrl+F1 shows the current row's tooltip: its path, and why it failed.
        form.ListBox1->setFocus();
        form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(0, 0));
        QTest::keyClick(form.ListBox1, Qt::Key_F1, Qt::ControlModifier);
        QTRY_COMPARE(QToolTip::text(), QString::fromUtf8(gone) + u'\n' + why);
        QToolTip::hideText();
    }

    // The window is a frame; a failure is told with its reason; a wait is
    // told once as it begins and again only when it changes.
    void screenReadersHearWhatTheEyeSees()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const QByteArray gone = dir + "/gone.txt", kept = dir + "/kept.txt";
        write(gone, "x");
        write(kept, "x");
        TForm_main form;
        QCOMPARE(QAccessible::queryAccessibleInterface(&form)->role(), QAccessible::Window);
        form.IdleTimer1->setEnabled(false); // the ticks are driven from here
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const Announcements heard(form.StatusBar1);
        QVERIFY(heard.found());
        const auto ticks = [&](int n) {
            for (int i = 0; i < n; ++i) {
                form.IdleTimer1Timer(form.IdleTimer1);
                form.pump()->waitForCopy();
            }
        };

        form.queue()->appendFiles({gone});
        form.queue()->waitForIntake();
        ticks(3);
        const QString noDestination = Texts::destinationPrompt();
        QCOMPARE(heard.all(), QStringList{noDestination});
        form.setDestination(dir + "/missing");
        ticks(5);
        QCOMPARE(heard.all(), (QStringList{noDestination, QStringLiteral("保存位置不存在")}));

        // A pending edit is a wait of its own; Escape ends it.
        form.Edit1->setFocus();
        QTRY_VERIFY(form.Edit1->hasFocus());
        QTest::keyClicks(form.Edit1, QStringLiteral("/x"));
        ticks(2);
        QTest::keyClick(form.Edit1, Qt::Key_Escape);
        ticks(3);
        QCOMPARE(heard.all(), (QStringList{noDestination, QStringLiteral("保存位置不存在"),
                                           QStringLiteral("保存位置未确认：请按回车键"),
                                           QStringLiteral("保存位置不存在")}));

        ::unlink(gone.constData());
        form.setDestination(dir);
        ticks(3);
        QCOMPARE(form.queue()->failedCount(), 1);
        QCOMPARE(heard.all().mid(4),
                 QStringList{QStringLiteral("复制失败：gone.txt（源文件不存在）")});
    }

    void aLongPathIsCutInTheMiddleNotScrolled()
    {
        QTemporaryDir tmp;
        const QByteArray folder = raw(tmp.path()) + '/' + QByteArray(120, 'd');
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        const QByteArray file = folder + "/name-kept-whole.txt";
        write(file, "x");
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.queue()->appendFiles({file});
        form.queue()->waitForIntake();
        QListView *list = form.ListBox1;
        const QModelIndex row = list->model()->index(0, 0);
        QVERIFY(QFontMetrics(list->font()).horizontalAdvance(QString::fromUtf8(file)) >
                list->viewport()->width());
        // The row is as wide as the list, nothing to scroll to.
        QCOMPARE(list->visualRect(row).width(), list->viewport()->width());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        // The whole path for the mouse and for screen readers.
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), QString::fromUtf8(file));
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->child(0)->text(QAccessible::Name),
                 QString::fromUtf8(file));
    }

    void theFolderButtonAndTheEmptyListShowWhatTheyAre()
    {
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.Button1->toolTip(), Texts::folderButtonName());
        // The empty list draws a focus mark while it has the focus from the keyboard.
        form.StatusBar1->setFocus();
        QTRY_VERIFY(form.StatusBar1->hasFocus());
        const QImage unfocused = form.ListBox1->grab().toImage();
        QTest::keyClick(form.StatusBar1, Qt::Key_Tab);
        QTRY_VERIFY(form.ListBox1->hasFocus());
        QVERIFY(!form.ListBox1->currentIndex().isValid());
        QVERIFY(form.ListBox1->grab().toImage() != unfocused);
    }

    void theChoosersButtonsAreChinese()
    {
        FolderChooser chooser(nullptr, false, QString());
        QStringList buttons;
        for (auto *box : chooser.findChildren<QDialogButtonBox *>()) {
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
        }
        QVERIFY(!buttons.isEmpty());
        QVERIFY2(std::all_of(buttons.cbegin(), buttons.cend(), hasChinese),
                 qPrintable(buttons.join(u',')));
    }

    void theFieldsOwnMenuIsChinese()
    {
        QLineEdit edit;
        edit.setText(QStringLiteral("x"));
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        QVERIFY(!texts.isEmpty());
        QVERIFY2(std::all_of(texts.cbegin(), texts.cend(), hasChinese),
                 qPrintable(texts.join(u',')));
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(),
                            [](const QString &t) { return t.contains(QStringLiteral("粘贴")); }));
    }

    void aCountTooLongForItsPanelStaysReadable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("beforeShow");
        QTest::newRow("short") << Texts::copiedCount(0) << false;
        QTest::newRow("five digits") << Texts::copiedCount(12345) << false;
        QTest::newRow("largest") << Texts::copiedCount(2147483647) << false;
        // Panels have their width only once shown: fitted then.
        QTest::newRow("largest, set before the show") << Texts::copiedCount(2147483647) << true;
    }

    void aCountTooLongForItsPanelStaysReadable()
    {
        QFETCH(QString, text);
        QFETCH(bool, beforeShow);
        TForm_main form;
        StatusPanels *bar = form.StatusBar1;
        QLabel *panel = bar->panel(StatusPanels::Copied);
        if (beforeShow)
            bar->setPanelText(StatusPanels::Copied, text);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        bar->setPanelText(StatusPanels::Copied, text);
        QCOMPARE(bar->panelText(StatusPanels::Copied), text);
        QCOMPARE(panel->width(), 100);
        const int room = panel->contentsRect().width() - 2 * panel->indent();
        const QFontMetrics shown(panel->font());
        QVERIFY(shown.horizontalAdvance(panel->text()) <= room);
        if (QFontMetrics(bar->font()).horizontalAdvance(text) <= room) {
            // Fits as it is: the platform's font, no tooltip.
            QCOMPARE(panel->text(), text);
            QCOMPARE(panel->font(), bar->font());
            QVERIFY(panel->toolTip().isEmpty());
            return;
        }
        // Smaller, or cut; the whole text is one hover away.
        QVERIFY(panel->font().pointSizeF() < bar->font().pointSizeF() ||
                panel->font().pixelSize() < bar->font().pixelSize());
        QCOMPARE(panel->toolTip(), text);
        QHelpEvent hover(QEvent::ToolTip, panel->geometry().center(),
                         bar->mapToGlobal(panel->geometry().center()));
        QApplication::sendEvent(bar, &hover);
        QTRY_COMPARE(QToolTip::text(), text);
        QToolTip::hideText();
    }

    // A name too long for panel 2 is shortened in its middle: the percentage,
    // and the end of the name, stay in sight; the whole text is one hover away.
    void aLongNameIsShortenedNeverThePercentage_data()
    {
        QTest::addColumn<int>("activity");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("end"); // how the panel's text ends
        const auto copying = int(PumpStatus::Activity::Copying);
        const auto failed = int(PumpStatus::Activity::Failed);
        const QString chinese = QStringLiteral("年度财务报告最终版本（修订稿）第三季度汇总表.xlsx");
        const QString latin =
            QStringLiteral("annual-financial-report-final-revised-q3-summary.xlsx");
        QTest::newRow("Chinese name, copying") << copying << chinese << "... 42%";
        QTest::newRow("Latin name, copying") << copying << latin << "... 42%";
        QTest::newRow("a name holding %2") << copying << latin + QStringLiteral("%2") << "... 42%";
        QTest::newRow("short name, copying")
            << copying << QStringLiteral("a.txt") << "a.txt... 42%";
        QTest::newRow("Chinese name, failed") << failed << chinese << "汇总表.xlsx";
    }

    void aLongNameIsShortenedNeverThePercentage()
    {
        QFETCH(int, activity);
        QFETCH(QString, name);
        QFETCH(QString, end);
        TForm_main form;
        form.IdleTimer1->setEnabled(false); // only the status set here
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        PumpStatus status;
        status.counted = true;
        status.activity = PumpStatus::Activity(activity);
        status.name = name;
        status.percent = status.activity == PumpStatus::Activity::Copying ? 42 : -1;
        status.reason = status.activity == PumpStatus::Activity::Failed ? CopyReason::WriteError
                                                                        : CopyReason::None;
        emit form.pump()->statusChanged(status);
        const QString whole = Texts::activity(status);
        QLabel *panel = form.StatusBar1->panel(StatusPanels::Activity);
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity), whole);
        const QString shown = panel->text();
        QVERIFY2(shown.endsWith(end), qPrintable(shown));
        QVERIFY2(shown.startsWith(whole.left(2)), qPrintable(shown));
        const int room = panel->contentsRect().width() - 2 * panel->indent();
        QVERIFY(QFontMetrics(panel->font()).horizontalAdvance(shown) <= room);
        if (shown != whole) {
            QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
            QCOMPARE(panel->toolTip(), whole);
        }
    }

    void theStatusBarUsesThePlatformsFont()
    {
        TForm_main form;
        const QFont platform = QApplication::font("QStatusBar");
        QCOMPARE(form.StatusBar1->font().family(), platform.family());
        QVERIFY(form.StatusBar1->font().pointSizeF() == platform.pointSizeF() ||
                form.StatusBar1->font().pixelSize() == platform.pixelSize());
        QVERIFY(form.StatusBar1->font() != form.font()); // not the window's 14 px face
    }

    // Chinese the platform's face has no glyph for is drawn in the window's
    // Song face, already loaded, not in a third font from the system's fallback.
    void theStatusBarsChineseIsInItsOwnOrTheWindowsFace()
    {
        TForm_main form;
        form.StatusBar1->setPanelText(StatusPanels::Copied, Texts::copiedCount(0));
        form.StatusBar1->setPanelText(StatusPanels::Remaining, Texts::remainingCount(0));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QStringList faces{QFontInfo(QApplication::font("QStatusBar")).family(),
                                QFontInfo(form.font()).family()};
        for (int i = 0; i < StatusPanels::PanelCount; ++i) {
            QLabel *panel = form.StatusBar1->panel(StatusPanels::Panel(i));
            QVERIFY(hasChinese(panel->text()));
            QTextLayout layout(panel->text(), panel->font(), panel);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            QVERIFY(!runs.isEmpty());
            for (const QGlyphRun &run : runs)
                QVERIFY2(faces.contains(run.rawFont().familyName()),
                         qPrintable(run.rawFont().familyName() + QStringLiteral(" not in ") +
                                    faces.join(u',')));
        }
    }

    // A reason the window has words for is said in them; one it has none for
    // ("other") says what the system said.
    void aFailedEntrysTooltipSaysWhy_data()
    {
        QTest::addColumn<CopyReason>("reason");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known reason")
            << CopyReason::SourceMissing << ENOENT << QStringLiteral("复制失败：源文件不存在");
        // In the window's language: the system's words where it has them in
        // Chinese, else the reason's own (never "Too many links" here).
        QTest::newRow("other, the system's words")
            << CopyReason::Other << EMLINK << QStringLiteral("<Chinese>");
        QTest::newRow("other, nothing said")
            << CopyReason::Other << 0 << QStringLiteral("复制失败：复制出错");
    }

    void aFailedEntrysTooltipSaysWhy()
    {
        QFETCH(CopyReason, reason);
        QFETCH(int, errorCode);
        QFETCH(QString, expected);
        TestFiles::Sandbox box;
        QVERIFY(TestFiles::write(box.path("a.txt"), "data"));
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.queue()->appendFiles({box.path("a.txt")});
        form.queue()->waitForIntake();
        QCOMPARE(form.queue()->count(), 1);
        form.queue()->setFailed(0, reason, errorCode);

        QWidget *rows = form.ListBox1->viewport();
        const QPoint at = form.ListBox1->visualRect(form.ListBox1->model()->index(0, 0)).center();
        QHelpEvent hover(QEvent::ToolTip, at, rows->mapToGlobal(at));
        QApplication::sendEvent(rows, &hover);
        // The whole path, then why.
        const QString path = QString::fromUtf8(box.path("a.txt")) + u'\n';
        QTRY_VERIFY(QToolTip::text().startsWith(path));
        if (expected == QLatin1String("<Chinese>")) {
            const QString why = QToolTip::text().mid(path.size());
            QVERIFY2(why.startsWith(QStringLiteral("复制失败：")) && hasChinese(why.mid(5)) &&
                         !why.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                     qPrintable(why));
        } else {
            QCOMPARE(QToolTip::text(), path + expected);
        }
        QToolTip::hideText();
    }
};

int main(int argc, char **argv)
{
    TolvaneApplication app(argc, argv);
    AccessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_access.moc"
