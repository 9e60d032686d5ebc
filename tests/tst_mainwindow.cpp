// The main window as the user meets it: layout, flags, texts, the clock, the
// destination field, the queue's keys, closing mid-copy, and the error box.

#include "TestFiles.h"
#include "TestModal.h"
#include "app/Texts.h"
#include "app/TolvaneApplication.h"
#include "app/Unit_main.h"
#include "components/FileDropPan.h"
#include "components/IdleTimer.h"
#include "components/StatusPanels.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace TestFiles;

namespace {

// The clock, the destination check and each copy take turns on a loaded
// machine or in a sanitizer build: room for them all, not a timing check.
constexpr int Patience = 30000;

class Thrower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("boom in a handler");
        return QObject::event(event);
    }
};

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutMatchesTheDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("text");
        QTest::newRow("AIFileDropPan1") << "AIFileDropPan1"
                                        << "Form_main" << QRect(3, 3, 423, 45) << "";
        QTest::newRow("Label1") << "Label1"
                                << "AIFileDropPan1" << QRect(4, 11, 56, 14) << "保存位置";
        QTest::newRow("Edit1") << "Edit1"
                               << "AIFileDropPan1" << QRect(68, 6, 315, 22) << "";
        QTest::newRow("Button1") << "Button1"
                                 << "AIFileDropPan1" << QRect(388, 6, 30, 25) << "...";
        QTest::newRow("AIFileDropPan2") << "AIFileDropPan2"
                                        << "Form_main" << QRect(2, 53, 417, 61) << "";
        QTest::newRow("ListBox1") << "ListBox1"
                                  << "AIFileDropPan2" << QRect(1, 1, 415, 59) << "";
        QTest::newRow("StatusBar1") << "StatusBar1"
                                    << "Form_main" << QRect(0, 125, 432, 24) << "";
    }

    void layoutMatchesTheDesign()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        QFETCH(QString, text);
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *widget = form.findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->geometry(), bounds);
        QVERIFY(widget->isVisible());
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), text);
        if (auto *button = qobject_cast<QPushButton *>(widget))
            QCOMPARE(button->text(), text);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            QCOMPARE(edit->text(), text);
    }

    void theWindowIsFixedOnTopAndWithoutMinMax()
    {
        TForm_main form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tolvane"));
        QCOMPARE(form.size(), QSize(432, 149));
        QCOMPARE(form.minimumSize(), QSize(432, 149));
        QCOMPARE(form.maximumSize(), QSize(432, 149));
        // The offscreen screen (800 x 800) is too narrow for 422 + 432: the
        // window moves left onto it, at its laid-out height.
        QCOMPARE(form.screen()->availableGeometry(), QRect(0, 0, 800, 800));
        QCOMPARE(form.pos(), QPoint(800 - 432, 241));
        const Qt::WindowFlags flags = form.windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.font().pixelSize(), 14);
        // "宋体" where it is installed, else a Song face that is.
        const QString face = QFontInfo(form.font()).family();
        QVERIFY2(
            QStringList({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                         QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")})
                .contains(face),
            qPrintable(face));
        QCOMPARE(form.Edit1->palette().color(QPalette::Text), QColor(Qt::gray));
    }

    void theWindowGoesWhereItFitsOnTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("placed");
        const QRect window(422, 241, 432, 149);
        QTest::newRow("fits: as laid out") << QRect(0, 0, 1280, 1024) << window.topLeft();
        QTest::newRow("scale 2 on 1280x1024") << QRect(0, 0, 640, 512) << QPoint(208, 241);
        QTest::newRow("panel on the left") << QRect(500, 0, 780, 1024) << QPoint(500, 241);
        QTest::newRow("short screen") << QRect(0, 30, 1024, 300) << QPoint(422, 181);
        QTest::newRow("smaller than the window") << QRect(0, 24, 400, 100) << QPoint(0, 24);
        QTest::newRow("second screen") << QRect(1280, 0, 1920, 1080) << QPoint(1280, 241);
    }

    void theWindowGoesWhereItFitsOnTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, placed);
        QCOMPARE(TForm_main::placeOnScreen(QRect(422, 241, 432, 149), available), placed);
    }

    void fieldPromptStatusBarAndTabOrder()
    {
        TForm_main form;
        form.show();
        QCOMPARE(form.Edit1->text(), QString());
        QCOMPARE(form.Edit1->placeholderText(), QStringLiteral("请先拖入或选择要保存的文件位置"));
        QCOMPARE(form.destination(), QByteArray());
        QCOMPARE(form.StatusBar1->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form.StatusBar1->toolTip(), QStringLiteral("联系作者"));
        QCOMPARE(form.StatusBar1->panel(StatusPanels::Copied)->geometry().width(), 100);
        QCOMPARE(form.StatusBar1->panel(StatusPanels::Remaining)->geometry().x(), 100);
        QCOMPARE(form.StatusBar1->panel(StatusPanels::Remaining)->geometry().width(), 100);
        QCOMPARE(form.StatusBar1->panel(StatusPanels::Activity)->geometry().x(), 200);
        QCOMPARE(form.StatusBar1->panel(StatusPanels::Activity)->geometry().right(), 431);
        const auto nextTabStop = [](QWidget *w) {
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
            return w;
        };
        QCOMPARE(nextTabStop(form.ListBox1), form.Edit1);
        QCOMPARE(nextTabStop(form.Edit1), form.Button1);
        // The status bar's link is reached by the keyboard too.
        QCOMPARE(nextTabStop(form.Button1), form.StatusBar1);
        QCOMPARE(nextTabStop(form.StatusBar1), form.ListBox1);
        QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(form.CopiedCount(), 0);
    }

    void theClockTicksOnlyOnceTheLoopRuns()
    {
        TForm_main form;
        QCOMPARE(form.IdleTimer1->interval(), 100);
        QVERIFY(form.IdleTimer1->isActive());
        form.show();
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Copied), QString());
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Remaining), QString());
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity), Texts::hint());
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Copied),
                                  QStringLiteral("已复制0个文件"), Patience);
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Remaining),
                 QStringLiteral("还有0个文件"));
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity), Texts::hint());

        // With nothing to do the clock sleeps; work wakes it, Enabled rules.
        QVERIFY(!form.IdleTimer1->isActive());
        QVERIFY(form.IdleTimer1->Enabled());
        QTemporaryDir tmp;
        write(raw(tmp.path()) + "/f", "x");
        form.queue()->appendFiles({raw(tmp.path()) + "/f"});
        form.queue()->waitForIntake();
        QVERIFY(form.IdleTimer1->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Remaining),
                                  QStringLiteral("还有1个文件"), Patience);
        QVERIFY(!form.IdleTimer1->isActive()); // no destination yet
        form.IdleTimer1->setEnabled(false);
        form.setDestination(raw(tmp.path()));
        QVERIFY(!form.IdleTimer1->isActive());
    }

    void typedDestinationCountsOnceCommitted()
    {
        QTemporaryDir tmp;
        const QByteArray src = raw(tmp.path()) + "/a.txt";
        write(src, "payload");
        const QByteArray dst = raw(tmp.path()) + "/dst";
        ::mkdir(dst.constData(), 0755);

        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.queue()->appendFiles({src});
        form.queue()->waitForIntake();
        form.Edit1->setFocus();
        QTest::keyClicks(form.Edit1, QFile::decodeName(dst));
        // Ticks pass over the typed, not yet confirmed, text.
        for (int i = 0; i < 3; ++i) {
            form.IdleTimer1Timer(form.IdleTimer1);
            form.pump()->waitForCopy();
        }
        QCOMPARE(form.queue()->count(), 1);
        QCOMPARE(form.destination(), QByteArray());
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QCOMPARE(form.destination(), dst);
        QTRY_COMPARE_WITH_TIMEOUT(form.queue()->count(), 0, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Copied),
                                  QStringLiteral("已复制1个文件"), Patience);
        QCOMPARE(read(dst + "/a.txt"), QByteArray("payload"));
    }

    // A half-typed path is never used: only Enter or Tab out of the field
    // confirms it. Focus lost to another window or to a click leaves the edit
    // pending and unused, files wait meanwhile, and Escape puts back the
    // confirmed path.
    void onlyADeliberateActConfirmsATypedDestination_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("taken");
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("Tab") << "Tab" << true;
        QTest::newRow("Shift+Tab") << "Shift+Tab" << true;
        QTest::newRow("a click on the list") << "click" << false;
        QTest::newRow("another window") << "window" << false;
        QTest::newRow("Escape") << "Escape" << false;
    }

    void onlyADeliberateActConfirmsATypedDestination()
    {
        QFETCH(QString, act);
        QFETCH(bool, taken);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const QByteArray old = dir + "/old", typed = dir + "/new";
        ::mkdir(old.constData(), 0755);
        ::mkdir(typed.constData(), 0755);
        write(dir + "/a.txt", "a");

        TForm_main form;
        form.IdleTimer1->setEnabled(false); // the ticks are driven from here
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.setDestination(old);
        const QString confirmed = form.Edit1->text();
        form.Edit1->setFocus();
        QTRY_VERIFY(form.Edit1->hasFocus());
        form.Edit1->selectAll();
        QTest::keyClicks(form.Edit1, QFile::decodeName(typed));
        // Typed, not confirmed: said so, and files wait.
        QVERIFY(form.isDestinationEditPending());
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity),
                 QStringLiteral("保存位置未确认：请按回车键"));
        QWidget other;
        if (act == QLatin1String("Enter"))
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        else if (act == QLatin1String("Tab"))
            QTest::keyClick(form.Edit1, Qt::Key_Tab);
        else if (act == QLatin1String("Shift+Tab"))
            QTest::keyClick(form.Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (act == QLatin1String("Escape"))
            QTest::keyClick(form.Edit1, Qt::Key_Escape);
        else if (act == QLatin1String("click"))
            QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton);
        if (act == QLatin1String("window")) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        if (act != QLatin1String("Enter") && act != QLatin1String("Escape"))
            QTRY_VERIFY(!form.Edit1->hasFocus());

        QCOMPARE(form.destination(), taken ? typed : old);
        QCOMPARE(form.Edit1->text(),
                 act == QLatin1String("Escape") ? confirmed : QFile::decodeName(typed));
        const bool pending = !taken && act != QLatin1String("Escape");
        QCOMPARE(form.isDestinationEditPending(), pending);
        form.queue()->appendFiles({dir + "/a.txt"});
        form.queue()->waitForIntake();
        for (int i = 0; i < 3; ++i) {
            form.IdleTimer1Timer(form.IdleTimer1);
            form.pump()->waitForCopy();
        }
        if (pending) {
            QCOMPARE(form.queue()->count(), 1);
            QCOMPARE(listing(old), QList<QByteArray>{});
            QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity),
                     QStringLiteral("保存位置未确认：请按回车键"));
            QCOMPARE(form.StatusBar1->panelText(StatusPanels::Remaining),
                     QStringLiteral("还有1个文件"));
            // Confirmed later, it is used.
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            form.Edit1->setFocus();
            QTest::keyClick(form.Edit1, Qt::Key_Return);
            QCOMPARE(form.destination(), typed);
            QVERIFY(!form.isDestinationEditPending());
            for (int i = 0; i < 3 && form.queue()->count() > 0; ++i) {
                form.IdleTimer1Timer(form.IdleTimer1);
                form.pump()->waitForCopy();
            }
        }
        QCOMPARE(form.queue()->count(), 0);
        QCOMPARE(read((taken || pending ? typed : old) + "/a.txt"), QByteArray("a"));
        QVERIFY(form.StatusBar1->panelText(StatusPanels::Activity) !=
                QStringLiteral("保存位置未确认：请按回车键"));
    }

    // A typed or pasted path is taken as the user meant it, and the field
    // then shows what was taken: quotes and spaces around it dropped, a
    // relative one below home. Every typed folder that is missing is offered
    // to be made, also one that was read below home.
    void aTypedPathIsShownAsItWasTaken_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<bool>("missing");
        QTest::newRow("quoted") << "\"<tmp>/dst\""
                                << "<tmp>/dst" << false;
        QTest::newRow("as a terminal drops it") << "'<tmp>/dst' "
                                                << "<tmp>/dst" << false;
        QTest::newRow("pasted with its line end") << "\"<tmp>/dst\"\n"
                                                  << "<tmp>/dst" << false;
        QTest::newRow("relative, missing") << "新的 备份"
                                           << "<home>/新的 备份" << true;
        QTest::newRow("~/x quoted, missing") << "\"~/新\""
                                             << "<home>/新" << true;
    }

    void aTypedPathIsShownAsItWasTaken()
    {
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        QFETCH(bool, missing);
        QTemporaryDir tmp;
        const QString home = tmp.path() + QStringLiteral("/home");
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/dst")));
        write(raw(tmp.path()) + "/a.txt", "a");
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
        const auto resolve = [&](QString text) {
            return text.replace(QStringLiteral("<tmp>"), tmp.path())
                .replace(QStringLiteral("<home>"), home);
        };

        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QString asked;
        const TestModal::Answerer no("QMessageBox", [&](QWidget *w) {
            auto *box = static_cast<QMessageBox *>(w);
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        form.queue()->appendFiles({raw(tmp.path()) + "/a.txt"});
        form.queue()->waitForIntake();
        form.Edit1->setFocus();
        form.Edit1->setText(resolve(typed));
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QCOMPARE(form.Edit1->text(), resolve(taken));
        QCOMPARE(form.destination(), raw(resolve(taken)));
        QVERIFY(!form.isDestinationEditPending());
        if (missing) {
            QTRY_COMPARE_WITH_TIMEOUT(no.answered(), 1, Patience);
            QVERIFY2(asked.contains(resolve(taken)), qPrintable(asked));
            QCOMPARE(form.queue()->count(), 1);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(form.queue()->count(), 0, Patience);
        QCOMPARE(read(raw(resolve(taken)) + "/a.txt"), QByteArray("a"));
        QCOMPARE(no.answered(), 0);
    }

    void manyEntriesFromTheKeyboardAndTheMenu()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        QList<QByteArray> files;
        for (const char *name : {"a", "b", "c", "d"}) {
            files << dir + '/' + name;
            write(files.back(), name);
        }
        TForm_main form;
        form.IdleTimer1->setEnabled(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.queue()->appendFiles(files);
        form.queue()->waitForIntake();
        for (int row : {0, 1, 3})
            form.queue()->setFailed(row, CopyReason::DestinationFull);

        // The menu: its actions in order, from the Menu key and from Shift+F10.
        QStringList menuTexts;
        for (const QAction *action : form.ListBox1->actions())
            menuTexts << action->text();
        QCOMPARE(menuTexts, (QStringList{"粘贴", "重试", "全部重试", "移除", "清除失败项"}));
        // Keys go to the list only while it has the focus, which a closing menu
        // gives back in its own time: it is taken back before each use.
        const auto focusList = [&] {
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            form.ListBox1->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(form.ListBox1->hasFocus(), Patience);
        };
        // The platform turns the Menu key into a keyboard context-menu request.
        const std::function<void()> ways[] = {
            [&] {
                QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, {5, 5},
                                          form.ListBox1->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(form.ListBox1, &menuKey);
            },
            [&] { QTest::keyClick(form.ListBox1, Qt::Key_F10, Qt::ShiftModifier); }};
        for (const auto &open : ways) {
            QStringList shown;
            // The menu runs its own loop; it is read and closed from there.
            const TestModal::Answerer answerer("QMenu", [&](QWidget *w) {
                auto *menu = qobject_cast<QMenu *>(w);
                QVERIFY(menu);
                for (const QAction *action : menu->actions())
                    shown << action->text();
                menu->close();
            });
            focusList();
            if (QTest::currentTestFailed())
                return;
            open();
            QCOMPARE(answerer.answered(), 1);
            QCOMPARE(shown, menuTexts);
        }
        focusList();
        if (QTest::currentTestFailed())
            return;

        // Click, Shift+click: rows 0 and 1 selected; Enter retries both.
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QRect rect = form.ListBox1->visualRect(form.ListBox1->model()->index(row, 0));
            QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, modifiers, rect.center());
        };
        click(0, Qt::NoModifier);
        click(1, Qt::ShiftModifier);
        QCOMPARE(form.selectedRows(), (QList<int>{0, 1}));
        QTest::keyClick(form.ListBox1, Qt::Key_Return);
        QCOMPARE(form.queue()->failedCount(), 1);

        // Ctrl+click adds row 3; Delete removes the selection.
        click(3, Qt::ControlModifier);
        QCOMPARE(form.selectedRows(), (QList<int>{0, 1, 3}));
        QTest::keyClick(form.ListBox1, Qt::Key_Delete);
        QCOMPARE(form.queue()->count(), 1);
        QCOMPARE(form.queue()->path(0), files.at(2));

        // The panels follow removals even while the clock sleeps (no destination).
        form.IdleTimer1->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Remaining),
                                  QStringLiteral("还有1个文件"), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!form.IdleTimer1->isActive(), Patience);
        QTest::keyClick(form.ListBox1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form.ListBox1, Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Remaining),
                                  QStringLiteral("还有0个文件"), Patience);
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity), Texts::hint());
    }

    void retryAllAndClearFailedTakeEveryFailedEntry()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const QByteArray gone = dir + "/gone.txt";
        write(gone, "x");
        ::mkdir((dir + "/dst").constData(), 0755);
        TForm_main form;
        form.show();
        form.queue()->appendFiles({gone, gone});
        form.queue()->waitForIntake();
        // A folder where the copy should go: fails, and the source stays as dropped.
        ::mkdir((dir + "/dst/gone.txt").constData(), 0755);
        form.setDestination(dir + "/dst");
        QTRY_COMPARE_WITH_TIMEOUT(form.queue()->failedCount(), 2, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Activity),
                                  QStringLiteral("复制失败：gone.txt"), Patience);
        // A later copy that succeeds does not hide them behind the advert:
        // they are counted while they stay in the list.
        write(dir + "/ok.txt", "ok");
        form.queue()->appendFiles({dir + "/ok.txt"});
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Activity),
                                  QStringLiteral("2个文件复制失败"), Patience);
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Remaining),
                 QStringLiteral("还有0个文件"));
        const auto trigger = [&](const QString &text) {
            for (QAction *action : form.ListBox1->actions()) {
                if (action->text() == text)
                    action->trigger();
            }
        };
        ::rmdir((dir + "/dst/gone.txt").constData());
        trigger(QStringLiteral("全部重试"));
        QTRY_COMPARE_WITH_TIMEOUT(form.queue()->count(), 0, Patience);
        QCOMPARE(form.CopiedCount(), 3);

        form.queue()->appendFiles({dir + "/gone.txt"});
        form.queue()->waitForIntake();
        ::unlink(gone.constData());
        QTRY_COMPARE_WITH_TIMEOUT(form.queue()->failedCount(), 1, Patience);
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Activity),
                                  QStringLiteral("复制失败：gone.txt"), Patience);
        // The failure text goes with the last failed entry.
        trigger(QStringLiteral("清除失败项"));
        QCOMPARE(form.queue()->count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Activity),
                                  Texts::advert(), Patience);
    }

    void theMenuOffersWhatCanAct_data()
    {
        QTest::addColumn<bool>("withFailure");
        QTest::addColumn<int>("selectedRow"); // -1: none; the failed entry is row 0
        QTest::addColumn<bool>("filesOnClipboard");
        QTest::addColumn<QStringList>("enabled");
        const QString paste = QStringLiteral("粘贴"), retry = QStringLiteral("重试"),
                      retryAll = QStringLiteral("全部重试"), remove = QStringLiteral("移除"),
                      clear = QStringLiteral("清除失败项");
        QTest::newRow("nothing to act on") << false << -1 << false << QStringList{};
        QTest::newRow("files on the clipboard") << false << -1 << true << QStringList{paste};
        QTest::newRow("a waiting row") << false << 0 << false << QStringList{remove};
        QTest::newRow("a failure, not selected")
            << true << -1 << false << QStringList{retryAll, clear};
        QTest::newRow("a waiting row beside a failure")
            << true << 1 << false << QStringList{retryAll, remove, clear};
        QTest::newRow("the failed row")
            << true << 0 << true << QStringList{paste, retry, retryAll, remove, clear};
    }

    void theMenuOffersWhatCanAct()
    {
        QFETCH(bool, withFailure);
        QFETCH(int, selectedRow);
        QFETCH(bool, filesOnClipboard);
        QFETCH(QStringList, enabled);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const QByteArray gone = dir + "/gone.txt", kept = dir + "/kept.txt";
        write(gone, "x");
        write(kept, "x");
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        if (withFailure) {
            form.queue()->appendFiles({gone});
            form.queue()->waitForIntake();
            ::unlink(gone.constData());
            form.setDestination(dir);
            QTRY_COMPARE(form.queue()->failedCount(), 1);
        }
        form.setDestination(dir + "/missing"); // what comes now waits
        form.queue()->appendFiles({kept});
        form.queue()->waitForIntake();
        auto *clipboard = new QMimeData;
        if (filesOnClipboard)
            clipboard->setUrls({QUrl::fromLocalFile(QString::fromUtf8(kept))});
        else
            clipboard->setText(QStringLiteral("just text"));
        QGuiApplication::clipboard()->setMimeData(clipboard);
        form.ListBox1->setFocus();
        QTRY_VERIFY(form.ListBox1->hasFocus());
        if (selectedRow >= 0)
            form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(selectedRow, 0));
        else
            form.ListBox1->clearSelection();

        QStringList shown;
        const TestModal::Answerer answerer("QMenu", [&](QWidget *w) {
            for (const QAction *action : w->actions()) {
                if (action->isEnabled())
                    shown << action->text();
            }
            w->close();
        });
        QTest::keyClick(form.ListBox1, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(answerer.answered(), 1);
        QCOMPARE(shown, enabled);
        // Ctrl+V stays live whatever the menu found on the clipboard.
        QVERIFY(form.ListBox1->actions().constFirst()->isEnabled());
    }

    void theNextRowIsSelectedWhenTheSelectedOnesLeave()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        QList<QByteArray> files;
        for (const char *name : {"a", "b", "c", "d", "e"}) {
            files << dir + '/' + name;
            write(files.back(), name);
        }
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // a and b fail (folders stand where they would go); c, d and e wait
        // for a destination that is not there yet.
        const QByteArray dst = dir + "/dst";
        ::mkdir(dst.constData(), 0755);
        ::mkdir((dst + "/a").constData(), 0755);
        ::mkdir((dst + "/b").constData(), 0755);
        form.queue()->appendFiles(files.mid(0, 2));
        form.queue()->waitForIntake();
        form.setDestination(dst);
        QTRY_COMPARE(form.queue()->failedCount(), 2);
        form.setDestination(dir + "/later");
        form.queue()->appendFiles(files.mid(2));
        form.queue()->waitForIntake();
        form.ListBox1->setFocus();
        QTRY_VERIFY(form.ListBox1->hasFocus());
        const auto selectedPaths = [&] {
            QList<QByteArray> paths;
            for (int row : form.selectedRows())
                paths << form.queue()->path(row);
            return paths;
        };

        // Delete twice in a row: each takes the row that moved up.
        form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(3, 0)); // d
        QTest::keyClick(form.ListBox1, Qt::Key_Delete);
        QCOMPARE(selectedPaths(), QList<QByteArray>{files.at(4)});
        QTest::keyClick(form.ListBox1, Qt::Key_Delete);
        // e was the last row: the one above it now.
        QCOMPARE(selectedPaths(), QList<QByteArray>{files.at(2)});

        // A retried row leaves once copied; the next one is selected.
        ::rmdir((dst + "/a").constData());
        form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(0, 0)); // a
        QTest::keyClick(form.ListBox1, Qt::Key_Return);
        form.setDestination(dst);
        QTRY_COMPARE(form.queue()->path(0), files.at(1));
        QTRY_COMPARE(selectedPaths(), QList<QByteArray>{files.at(1)});
    }

    void closingMidCopyStopsPromptlyAndLeavesNothing()
    {
        QTemporaryDir tmp;
        const QByteArray src = raw(tmp.path()) + "/big.bin";
        write(src, pattern(256 << 20));
        const QByteArray dst = raw(tmp.path()) + "/dst";
        ::mkdir(dst.constData(), 0755);
        write(dst + "/big.bin", "old");

        auto form = std::make_unique<TForm_main>();
        form->show();
        form->queue()->appendFiles({src});
        form->queue()->waitForIntake();
        form->setDestination(dst);
        form->IdleTimer1Timer(form->IdleTimer1);
        form->pump()->waitForCheck();
        QVERIFY(form->pump()->isCopying());
        form->close();
        QVERIFY(!form->isVisible());
        QVERIFY(!form->pump()->isCopying());
        form.reset();
        QCOMPARE(listing(dst), QList<QByteArray>{"big.bin"});
        QCOMPARE(read(dst + "/big.bin"), QByteArray("old"));
    }

    void anEscapedErrorShowsABoxAndTheLoopGoesOn()
    {
        auto *app = qobject_cast<TolvaneApplication *>(qApp);
        QVERIFY(app);
        QCOMPARE(TolvaneApplication::titleFromExecutable(QStringLiteral("/opt/x/TOLVANE.exe")),
                 QStringLiteral("Tolvane"));
        QCOMPARE(TolvaneApplication::titleFromExecutable(QStringLiteral("/usr/bin/copy.tool.bin")),
                 QStringLiteral("copy.tool"));

        TForm_main form;
        form.show();
        Thrower thrower;
        QString boxTitle, boxText;
        // Answer the box from inside its own loop, then look at what it said.
        const TestModal::Answerer answerer("QMessageBox", [&](QWidget *w) {
            auto *box = static_cast<QMessageBox *>(w);
            boxTitle = box->windowTitle();
            boxText = box->text();
            box->accept();
        });
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), Patience);
        QCOMPARE(answerer.answered(), 1);
        QCOMPARE(boxTitle, app->title());
        QCOMPARE(boxText, QStringLiteral("boom in a handler"));
        // The clock still drives the window.
        QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Copied),
                                  QStringLiteral("已复制0个文件"), Patience);
    }
};

int main(int argc, char **argv)
{
    TolvaneApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
