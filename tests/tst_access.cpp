// The window without a mouse and without eyes: names for screen readers, the
// keyboard path, Qt's own texts in Chinese, and status texts too long for
// their panels. What a screen reader hears is checked on a real bus
// (tst_x11ui).

#include "TestFiles.h"
#include "app/Texts.h"
#include "app/TolvaneApplication.h"
#include "app/Unit_main.h"
#include "components/FileDropPan.h"
#include "components/StatusPanels.h"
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
#include <QScrollBar>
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
              static_cast<QWidget *>(form.ListBox1)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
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
        form.Button1->setFocus();
        QTRY_VERIFY(form.Button1->hasFocus());
        const QImage unfocused = form.ListBox1->grab().toImage();
        QTest::keyClick(form.Button1, Qt::Key_Tab);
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
        QTest::newRow("other, the system's words")
            << CopyReason::Other << EMLINK
            << QStringLiteral("复制失败：") + qt_error_string(EMLINK);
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
        QTRY_COMPARE(QToolTip::text(), QString::fromUtf8(box.path("a.txt")) + u'\n' + expected);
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
