// Drops on the two panels of the main window: what reaches which panel, and
// what the queue takes from a drop.

#include "TestDrops.h"
#include "TestFiles.h"
#include "TestModal.h"
#include "app/Unit_main.h"
#include "components/FileDropPan.h"
#include "components/IdleTimer.h"
#include "components/StatusPanels.h"
#include "core/CopyQueue.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace TestDrops;
using namespace TestFiles;

// Workers take turns on a loaded machine or in a sanitizer build: room for
// them, not a timing check.
constexpr int Patience = 30000;

// Each slot builds its own form or panel, so the tests share no widgets; the system clipboard is
// the one thing they have in common, and the paste tests replace its contents before they read it.
class DropPanTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row names a child widget of the main window and the panel that must receive a drop over
    // it: the label, field, button and first panel all belong to AIFileDropPan1, while the queue
    // list and its panel belong to AIFileDropPan2.
    void dropsOverAnyChildReachTheirOwnPanel_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("panel");
        QTest::newRow("destination label") << "Label1"
                                           << "AIFileDropPan1";
        QTest::newRow("destination field") << "Edit1"
                                           << "AIFileDropPan1";
        QTest::newRow("folder button") << "Button1"
                                       << "AIFileDropPan1";
        QTest::newRow("destination panel") << "AIFileDropPan1"
                                           << "AIFileDropPan1";
        QTest::newRow("queue list") << "ListBox1"
                                    << "AIFileDropPan2";
        QTest::newRow("queue panel") << "AIFileDropPan2"
                                     << "AIFileDropPan2";
    }

    // Every handler appends its sender's name, and the test expects a list with exactly one entry,
    // so a drop that reaches no panel fails, and so does a drop that reaches both.
    void dropsOverAnyChildReachTheirOwnPanel()
    {
        QFETCH(QString, child);
        QFETCH(QString, panel);
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QStringList reached;
        // Both panels get the same recording handler, so a drop that lands on the wrong panel
        // shows up as that panel's name in reached.
        for (TAIFileDropPan *p : {form.AIFileDropPan1, form.AIFileDropPan2}) {
            p->OnDragFile = [&reached](QObject *sender, const QList<QByteArray> &) {
                reached << sender->objectName();
            };
        }
        auto *target = form.findChild<QWidget *>(child);
        QVERIFY(target);
        // A QListView receives drag and drop events on its viewport rather than on the view
        // itself, so the event is sent there.
        if (auto *list = qobject_cast<QListView *>(target))
            target = list->viewport();
        QVERIFY(dropOn(target, {fileUrl("/etc/hostname")}));
        QCOMPARE(reached, QStringList{panel});
    }

    // The paths cover a space, Chinese characters, a raw byte name, a path over 400 bytes and
    // percent, hash and question mark signs. Together they check that each path comes back byte
    // for byte and in drop order, through one call.
    void aDropDeliversFileUrlsInOrderWithTheirExactBytes()
    {
        TAIFileDropPan panel;
        QList<QByteArray> seen;
        int calls = 0;
        panel.OnDragFile = [&](QObject *sender, const QList<QByteArray> &files) {
            QCOMPARE(sender, &panel);
            seen = files;
            ++calls;
        };
        // The length is 5 + 120 + 1 + 120 + 1 + 200 + 4 = 451 bytes, which the later check holds
        // above 400.
        const QByteArray longPath = "/tmp/" + QByteArray(120, 'd') + '/' + QByteArray(120, 'e') +
                                    '/' + QByteArray(200, 'f') + ".bin";
        const QList<QByteArray> paths = {"/tmp/z last.txt", "/tmp/中文 名字.txt",
                                         "/tmp/\xc4\xe3\xba\xc3.txt", longPath,
                                         "/tmp/100%25 sure #1?.txt"};
        QList<QUrl> urls = fileUrls(paths);
        // The web address goes in second, between two file URLs. The expected list leaves it out,
        // so the panel has to drop non-file URLs and keep the rest in their order.
        urls.insert(1, QUrl(QStringLiteral("https://example.com/page.html")));

        QVERIFY(dropOn(&panel, urls));
        QCOMPARE(calls, 1);
        QCOMPARE(seen, paths);
        // FileList must hold the same paths the handler saw, so the panel keeps the list after the
        // handler returns.
        QCOMPARE(panel.FileList(), paths);
        QVERIFY(longPath.size() > 400);

        // The list is refilled, not extended, and kept without a handler too.
        panel.OnDragFile = nullptr;
        // Once the handler is cleared the drop is still taken, and FileList holds only the new
        // path, not the earlier five plus this one.
        QVERIFY(dropOn(&panel, {fileUrl("/tmp/one")}));
        QCOMPARE(panel.FileList(), QList<QByteArray>{"/tmp/one"});
    }

    // While AcceptFile is false the drop is refused and the handler never runs. After it is
    // switched back on, the next drop reaches the handler, so the count ends at one.
    void acceptFileSwitchesDropsOffAndOn()
    {
        TAIFileDropPan panel;
        int calls = 0;
        panel.OnDragFile = [&](QObject *, const QList<QByteArray> &) { ++calls; };
        panel.setAcceptFile(false);
        QVERIFY(!dropOn(&panel, {fileUrl("/tmp/x")}));
        panel.setAcceptFile(true);
        QVERIFY(dropOn(&panel, {fileUrl("/tmp/x")}));
        QCOMPARE(calls, 1);
        // The same flag can be read through the Qt property system by the name "AcceptFile". With
        // it on, the frame's shadow is Sunken.
        QCOMPARE(panel.property("AcceptFile").toBool(), true);
        QCOMPARE(panel.frameShadow(), QFrame::Sunken);
    }

    // Each row gives the offered actions, the proposed action and the answer the target must give.
    // Whenever Copy is among the offered actions the answer is Copy, even if Move or Link was
    // proposed; without Copy the drop is ignored.
    void aDropIsAlwaysTakenAsACopy_data()
    {
        QTest::addColumn<int>("possible");
        QTest::addColumn<int>("proposed");
        QTest::addColumn<int>("answer");
        const int copy = Qt::CopyAction, move = Qt::MoveAction, link = Qt::LinkAction;
        QTest::newRow("copy") << copy << copy << copy;
        QTest::newRow("copy or move, move proposed") << (copy | move) << move << copy;
        QTest::newRow("all, link proposed") << (copy | move | link) << link << copy;
        QTest::newRow("move only") << move << move << int(Qt::IgnoreAction);
        QTest::newRow("link only") << link << link << int(Qt::IgnoreAction);
    }

    // The same drop is tried on the queue list and on the destination field. Only the list adds to
    // the queue, so the count is 1 exactly when Copy was the answer and 0 when the drop was
    // ignored.
    void aDropIsAlwaysTakenAsACopy()
    {
        QFETCH(int, possible);
        QFETCH(int, proposed);
        QFETCH(int, answer);
        QTemporaryDir tmp;
        const QByteArray file = join(raw(tmp.path()), "file.txt");
        write(file, "x");
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QWidget *target : {static_cast<QWidget *>(form.ListBox1->viewport()),
                                static_cast<QWidget *>(form.Edit1)}) {
            // The field is given the folder and the list is given the file, so each target sees
            // something it would otherwise accept, and only the offered actions decide the answer.
            const QByteArray path = target == form.Edit1 ? raw(tmp.path()) : file;
            QCOMPARE(int(dropAnswer(target, {fileUrl(path)}, Qt::DropActions(possible),
                                    Qt::DropAction(proposed))),
                     answer);
        }
        // The queue takes files in separately from the drop event, so waitForIntake lets that
        // finish before the count is read; without it, a count of 0 could pass too early.
        form.queue()->waitForIntake();
        QCOMPARE(form.queue()->count(), answer == Qt::CopyAction ? 1 : 0);
    }

    // The list accepts a drop only if at least one local file URL is in it. Empty drops, other
    // schemes, folders only, a named host and a relative file URL are all refused. The field
    // accepts a folder but refuses a web address or nothing at all.
    void aDropThatBringsNothingIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArrayList>("uris");
        QTest::addColumn<bool>("taken");
        const QByteArray file = "file:///etc/hostname";
        const QByteArray folder = "file:///etc/";
        const QString list = QStringLiteral("ListBox1"), field = QStringLiteral("Edit1");
        QTest::newRow("list: a file") << list << QByteArrayList{file} << true;
        QTest::newRow("list: empty") << list << QByteArrayList{} << false;
        QTest::newRow("list: web, share, trash")
            << list
            << QByteArrayList{"http://example.com/a.txt", "smb://server/share/a.txt",
                              "trash:///a.txt"}
            << false;
        QTest::newRow("list: folders") << list << QByteArrayList{folder, "file:///tmp/."} << false;
        QTest::newRow("list: folder and file") << list << QByteArrayList{folder, file} << true;
        // Longer than the panel looks at as the drag enters: the drop decides.
        QByteArrayList folders;
        for (int i = 0; i < 100; ++i)
            folders << "file:///tmp/d" + QByteArray::number(i) + "/";
        QTest::newRow("list: 100 folders") << list << folders << false;
        // The file comes after all 100 folders, so the drop is taken only if the panel looks past
        // the part it checked when the drag entered.
        QTest::newRow("list: 100 folders, then a file")
            << list << folders + QByteArrayList{file} << true;
        QTest::newRow("list: another host")
            << list << QByteArrayList{"file://far.example/etc/x"} << false;
        QTest::newRow("list: relative") << list << QByteArrayList{"file:etc/hostname"} << false;
        QTest::newRow("field: folder") << field << QByteArrayList{folder} << true;
        QTest::newRow("field: web") << field << QByteArrayList{"https://example.com/"} << false;
        QTest::newRow("field: empty") << field << QByteArrayList{} << false;
    }

    // Move is proposed with Copy and Move both offered. A drop that is taken must still answer
    // Copy, and a refused one answers IgnoreAction.
    void aDropThatBringsNothingIsRefused()
    {
        QFETCH(QString, target);
        QFETCH(QByteArrayList, uris);
        QFETCH(bool, taken);
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *widget = form.findChild<QWidget *>(target);
        if (auto *list = qobject_cast<QListView *>(widget))
            widget = list->viewport();
        QList<QUrl> urls;
        for (const QByteArray &uri : uris)
            urls << QUrl::fromEncoded(uri);
        QCOMPARE(dropAnswer(widget, urls, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction),
                 taken ? Qt::CopyAction : Qt::IgnoreAction);
    }

    void aDragOfFoldersOnlyIsRefusedOnceLookedAt_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("folders") << false;
        QTest::newRow("folders and a file") << true;
    }

    void aDragOfFoldersOnlyIsRefusedOnceLookedAt()
    {
        // Folder URLs rarely end in "/": the queue panel looks at the paths on
        // a worker while the drag hovers, and refuses once it knows.
        QFETCH(bool, withFile);
        // The folder paths are turned into URLs without a trailing slash, so the panel can only
        // tell they are folders by looking at the disk.
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        ::mkdir(join(dir, "a").constData(), 0755);
        ::mkdir(join(dir, "b").constData(), 0755);
        // The missing name sits between the two folders. It is neither a folder nor a file, so the
        // folders-only row holds nothing the queue could take.
        QList<QByteArray> paths = {join(dir, "a"), join(dir, "missing"), join(dir, "b")};
        if (withFile) {
            write(join(dir, "f.txt"), "x");
            paths << join(dir, "f.txt");
        }
        // The form is never shown. The drag events are sent straight to the viewport, so no
        // exposed window is needed.
        TForm_main form;
        QWidget *target = form.ListBox1->viewport();
        QMimeData mime;
        mime.setUrls(fileUrls(paths));
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // The enter event is accepted at once, before the worker can have finished looking at the
        // paths.
        QVERIFY(enter.isAccepted()); // not known yet: taken
        // Each call sends a fresh move event with the same data at the same point, so the answer
        // reflects whatever the panel's look has found so far.
        const auto hover = [&] {
            QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &move);
            return move.isAccepted();
        };
        if (withFile)
            QVERIFY(hover()); // taken whether or not the look has finished
        else
            QTRY_VERIFY_WITH_TIMEOUT(!hover(), Patience);
        // The final drop is taken as a Copy when a file is present and refused with IgnoreAction
        // when there are only folders and the missing name.
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        QCOMPARE(drop.isAccepted(), withFile);
        QCOMPARE(drop.dropAction(), withFile ? Qt::CopyAction : Qt::IgnoreAction);
    }

    // Held still over the list until the look has ended, then let go: the
    // drop is refused and the status bar says why, although the last answer
    // while it hovered was a yes.
    void aStillDropThatBringsNoFileSaysWhy_data()
    {
        // In each row, "<tmp>" is replaced by the temporary folder before use. Both list rows
        // offer only folders, one with a missing name and Copy alone, and the field row offers
        // Move only.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArrayList>("uris"); // <tmp> is a temporary folder
        QTest::addColumn<int>("possible");
        QTest::addColumn<QString>("said");
        const int copy = Qt::CopyAction, move = Qt::MoveAction;
        const QString list = QStringLiteral("ListBox1"), field = QStringLiteral("Edit1");
        QTest::newRow("folders onto the list")
            << list << QByteArrayList{"<tmp>/a", "<tmp>/b"} << (copy | move)
            << QStringLiteral("只复制文件，不复制文件夹");
        QTest::newRow("folders and a missing name onto the list")
            << list << QByteArrayList{"<tmp>/a", "<tmp>/gone", "<tmp>/b"} << copy
            << QStringLiteral("只复制文件，不复制文件夹");
        QTest::newRow("Move only onto the row") << field << QByteArrayList{"<tmp>/a"} << move
                                                << QStringLiteral("只能复制：请松开Shift键再放下");
    }

    // The drag enters, moves once and then stays still until the look has finished. The drop that
    // follows must be refused with the row's message, even though that one move may have been
    // accepted.
    void aStillDropThatBringsNoFileSaysWhy()
    {
        QFETCH(QString, target);
        QFETCH(QByteArrayList, uris);
        QFETCH(int, possible);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        ::mkdir(join(dir, "a").constData(), 0755);
        ::mkdir(join(dir, "b").constData(), 0755);
        TForm_main form;
        form.IdleTimer1->setEnabled(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget *widget = form.findChild<QWidget *>(target);
        if (auto *view = qobject_cast<QListView *>(widget))
            widget = view->viewport();
        QList<QUrl> urls;
        // Each URI is copied so that replace does not change the fetched list. Every row begins
        // with "<tmp>" and so becomes an absolute path that goes through fileUrl.
        for (QByteArray uri : std::as_const(uris)) {
            uri.replace("<tmp>", dir);
            urls << (uri.startsWith('/') ? fileUrl(uri) : QUrl::fromEncoded(uri));
        }
        QMimeData mime;
        mime.setUrls(urls);
        // The status text from before the drag is kept so the test can show that the message it
        // expects was newly put there.
        const QString before = form.StatusBar1->shownText(StatusPanels::Activity);
        const QPoint at = widget->rect().center();
        const auto actions = Qt::DropActions(possible);
        QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
        // Still: no more moves while the look on the worker ends.
        if (target == QLatin1String("ListBox1") && move.isAccepted())
            QTRY_VERIFY_WITH_TIMEOUT(form.AIFileDropPan2->hasLookedAhead(), Patience);
        // The drop is sent at the same point as the move, with no movement in between, so the only
        // thing that can change the answer is the finished look.
        QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
        QCOMPARE(form.StatusBar1->shownText(StatusPanels::Activity), said);
        QVERIFY(said != before);
        // The queue is given time to finish any intake before the count is read, so a late take-in
        // cannot slip past a count of 0.
        form.queue()->waitForIntake();
        QCOMPARE(form.queue()->count(), 0);
        // The destination stays empty as well, so the Move-only drop on the field set no folder
        // either.
        QVERIFY(form.destination().isEmpty());
    }

    // The clipboard data is either a plain URI list or the copied-files format with a first line
    // of "copy" or "cut". In this test, "cut" queues the same way as "copy".
    void pasteQueuesTheClipboardsFilesAsADrop_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("uri-list") << "text/uri-list" << QByteArray();
        QTest::newRow("gnome") << "x-special/gnome-copied-files" << QByteArray("copy\n");
        QTest::newRow("gnome cut") << "x-special/gnome-copied-files" << QByteArray("cut\n");
    }

    // The clipboard holds file a, the folder and file b as URIs joined by CRLF, plus some
    // unrelated text. Ctrl+V on the list must queue a and b in that order, skip the folder and
    // ignore the text.
    void pasteQueuesTheClipboardsFilesAsADrop()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, prefix);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const auto cleanup = qScopeGuard([&] { removeTree(dir); });
        const QByteArray a = join(dir, "a 甲.txt"), b = join(dir, "\xc4\xe3.bin");
        write(a, "a");
        write(b, "b");
        QByteArrayList uris;
        for (const QByteArray &path : {a, dir, b})
            uris << fileUrl(path).toEncoded();
        // QClipboard::setMimeData takes ownership of the object, so this test never deletes it.
        auto *mime = new QMimeData; // the clipboard takes it
        mime->setData(format, prefix + uris.join("\r\n"));
        mime->setText(QStringLiteral("typed text"));
        QGuiApplication::clipboard()->setMimeData(mime);

        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ListBox1->setFocus();
        QTest::keyClick(form.ListBox1, Qt::Key_V, Qt::ControlModifier);
        form.queue()->waitForIntake();
        // Two of the three pasted URIs are queued, because the folder is skipped.
        QCOMPARE(form.queue()->count(), 2);
        QCOMPARE(form.queue()->path(0), a);
        QCOMPARE(form.queue()->path(1), b);
        // The destination field is left empty, so a paste on the list never changes the
        // destination.
        QCOMPARE(form.Edit1->text(), QString());

        // The menu's 粘贴 does the same.
        const QList<QAction *> actions = form.ListBox1->actions();
        const auto paste = std::find_if(actions.cbegin(), actions.cend(), [](QAction *action) {
            return action->text() == QStringLiteral("粘贴");
        });
        QVERIFY(paste != actions.cend());
        (*paste)->trigger();
        form.queue()->waitForIntake();
        // The second paste adds the same two files again, 2 + 2 = 4, so the queue keeps
        // duplicates.
        QCOMPARE(form.queue()->count(), 4);
    }

    // Each case runs once through Ctrl+V and once through the field's menu. An empty destination
    // means the kept folder stays as the destination. In the expected field text, "<kept>" stands
    // for "<tmp>/kept".
    void pasteIntoTheDestinationField_data()
    {
        QTest::addColumn<QByteArrayList>("uris"); // <tmp> is a temporary folder
        QTest::addColumn<QString>("text");        // the clipboard's text/plain
        QTest::addColumn<bool>("byMenu");         // the field's 粘贴, not Ctrl+V
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<QByteArrayList>("queued");
        QTest::addColumn<QString>("field"); // what the field shows after
        const QByteArray dst = "<tmp>/dst 目标";
        const QByteArray a = "<tmp>/a 甲.txt", b = "<tmp>/b.bin";
        const QString kept = QStringLiteral("<kept>");
        for (const bool menu : {false, true}) {
            const char *how = menu ? "menu: " : "Ctrl+V: ";
            QTest::addRow("%sone folder", how)
                << QByteArrayList{dst} << "" << menu << dst << QByteArrayList{} << "<tmp>/dst 目标";
            QTest::addRow("%sone file", how)
                << QByteArrayList{a} << "" << menu << QByteArray() << QByteArrayList{a} << kept;
            QTest::addRow("%sfiles and a folder", how)
                << QByteArrayList{a, dst, b} << "" << menu << QByteArray() << QByteArrayList{a, b}
                << kept;
            // Plain text is pasted at the end of what the field holds, so the field shows the kept
            // folder followed by "/typed/path".
            QTest::addRow("%stext", how) << QByteArrayList{} << "/typed/path" << menu
                                         << QByteArray() << QByteArrayList{} << "<kept>/typed/path";
        }
        // A folder's file URL sent as text, with its space written as %20, becomes the
        // destination, and the field shows the decoded path.
        QTest::newRow("a folder's URL as text")
            << QByteArrayList{} << "file://<tmp>/dst%20目标" << false << dst << QByteArrayList{}
            << "<tmp>/dst 目标";
    }

    void pasteIntoTheDestinationField()
    {
        // After typing a path and Enter the focus stays in the field: files
        // pasted there are taken as if dropped, never pasted as text.
        QFETCH(QByteArrayList, uris);
        QFETCH(QString, text);
        QFETCH(bool, byMenu);
        QFETCH(QByteArray, destination);
        QFETCH(QByteArrayList, queued);
        QFETCH(QString, field);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const auto cleanup = qScopeGuard([&] { removeTree(dir); });
        // resolve takes its argument by value, so the fixture strings keep their "<tmp>" for later
        // rows and comparisons.
        const auto resolve = [&](QByteArray p) { return p.replace("<tmp>", dir); };
        ::mkdir(join(dir, "dst 目标").constData(), 0755);
        ::mkdir(join(dir, "kept").constData(), 0755);
        write(join(dir, "a 甲.txt"), "a");
        write(join(dir, "b.bin"), "b");
        auto *mime = new QMimeData; // the clipboard takes it
        QByteArrayList encoded;
        for (const QByteArray &uri : std::as_const(uris))
            encoded << fileUrl(resolve(uri)).toEncoded();
        if (!encoded.isEmpty())
            mime->setData(QStringLiteral("text/uri-list"), encoded.join("\r\n"));
        // With no typed text, text/plain is set to the first resolved path, or to an empty string
        // when there are no URIs. So a field that pasted text instead of files would show up in
        // the final comparison.
        mime->setText(text.isEmpty() ? QString::fromUtf8(resolve(uris.value(0)))
                                     : QString::fromUtf8(resolve(text.toUtf8())));
        QGuiApplication::clipboard()->setMimeData(mime);

        TForm_main form;
        form.IdleTimer1->setEnabled(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QByteArray keptFolder = join(dir, "kept");
        form.Edit1->setFocus();
        // The kept folder is typed and confirmed with Return first, and the test waits until it is
        // the destination. That lets later checks tell whether the paste changed it.
        form.Edit1->setText(QFile::decodeName(keptFolder));
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QTRY_COMPARE(form.destination(), keptFolder);
        if (byMenu) {
            // The callback looks through the menu for actions whose text starts with QLineEdit's
            // own translated "&Paste", checks that each is enabled, triggers it and then closes
            // the menu. answered() must report a single call.
            TestModal::Answerer answer("QMenu", [](QWidget *menu) {
                const QList<QAction *> actions = menu->actions();
                for (QAction *action : actions) {
                    if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
                        QVERIFY(action->isEnabled());
                        action->trigger();
                    }
                }
                static_cast<QMenu *>(menu)->close();
            });
            // The context menu event is sent at the field's centre, with that point mapped to
            // global coordinates as a real mouse event would carry.
            QContextMenuEvent event(QContextMenuEvent::Mouse, form.Edit1->rect().center(),
                                    form.Edit1->mapToGlobal(form.Edit1->rect().center()));
            QApplication::sendEvent(form.Edit1, &event);
            QCOMPARE(answer.answered(), 1);
        } else {
            QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
        }
        // The test waits for the form's folder check to finish before it reads the destination.
        QTRY_VERIFY(!form.isCheckingFolderDrop());
        // (A text pasted from the menu may be confirmed as the menu takes the focus.)
        if (text.isEmpty() || !byMenu)
            QTRY_COMPARE(form.destination(),
                         destination.isEmpty() ? keptFolder : resolve(destination));
        // The queue count is polled because intake finishes after the paste returns.
        QTRY_COMPARE(form.queue()->count(), queued.size());
        for (int row = 0; row < queued.size(); ++row)
            QCOMPARE(form.queue()->path(row), resolve(queued.at(row)));
        // For the text row, "<kept>/typed/path" becomes "<tmp>/kept/typed/path" and then the
        // temporary folder's path followed by "/kept/typed/path", decoded with QFile::decodeName.
        QCOMPARE(
            form.Edit1->text(),
            QFile::decodeName(resolve(
                field.replace(QStringLiteral("<kept>"), QStringLiteral("<tmp>/kept")).toUtf8())));
    }

    // An empty message means the status panel must keep its earlier text. Only the last row, a
    // file with Copy or Move offered, is accepted.
    void aRefusedDragSaysWhyWhileItHovers_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<int>("possible");
        QTest::addColumn<QString>("said"); // "" = panel 2 keeps its text
        const int copy = Qt::CopyAction, move = Qt::MoveAction;
        const QString list = QStringLiteral("ListBox1"), field = QStringLiteral("Edit1");
        const QString onlyCopies = QStringLiteral("只能复制：请松开Shift键再放下");
        QTest::newRow("list: Shift+drag (move only)")
            << list << QByteArray("file:///etc/hostname") << move << onlyCopies;
        QTest::newRow("row: Shift+drag (move only)")
            << field << QByteArray("file:///etc/") << move << onlyCopies;
        QTest::newRow("list: folders") << list << QByteArray("file:///etc/") << copy
                                       << QStringLiteral("只复制文件，不复制文件夹");
        QTest::newRow("list: a web address") << list << QByteArray("https://example.com/") << copy
                                             << QStringLiteral("拖入的不是本机上的文件");
        QTest::newRow("row: a web address") << field << QByteArray("https://example.com/") << copy
                                            << QStringLiteral("拖入的不是本机上的文件");
        QTest::newRow("list: a file, copy or move")
            << list << QByteArray("file:///etc/hostname") << (copy | move) << QString();
    }

    void aRefusedDragSaysWhyWhileItHovers()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, uri);
        QFETCH(int, possible);
        QFETCH(QString, said);
        TForm_main form;
        form.IdleTimer1->setEnabled(false);
        // The text is looked at as it is said, before the clock can run.
        form.setBriefMessageMs(100);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *widget = form.findChild<QWidget *>(target);
        if (auto *view = qobject_cast<QListView *>(widget))
            widget = view->viewport();
        const QString before = form.StatusBar1->shownText(StatusPanels::Activity);
        const auto shown = [&] { return form.StatusBar1->shownText(StatusPanels::Activity); };
        QMimeData mime;
        mime.setUrls({QUrl::fromEncoded(uri)});
        const QPoint at = widget->rect().center();
        const auto actions = Qt::DropActions(possible);
        // Shift is held on every enter and move. Only the offered actions and the URI differ from
        // row to row.
        QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(widget, &enter);
        QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(widget, &move);
        // The move is accepted only when no message is expected and the URI is a file URL, which
        // holds only for the last row.
        QCOMPARE(move.isAccepted(), said.isEmpty() && uri.startsWith("file:"));
        QCOMPARE(shown(), said.isEmpty() ? before : said);
        if (said.isEmpty())
            return;

        // Letting go of Shift over the panel: the drag is taken, and the text goes.
        if (actions == Qt::MoveAction) {
            // A move offering Copy again is accepted and takes the message away. Sending the
            // Move-only event again brings the message back, so the text follows each move.
            QDragMoveEvent copy(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(widget, &copy);
            QVERIFY(copy.isAccepted());
            QCOMPARE(shown(), before);
            QApplication::sendEvent(widget, &move);
            QCOMPARE(shown(), said);
        }
        // Once it has gone (let go, and so refused), the text stays a few seconds.
        // A window hands the leave to the panel it found under the pointer.
        QWidget *panel = widget;
        // The code walks up the parents until it reaches the TAIFileDropPan, because the leave
        // event goes to the panel and not to the child widget the drag was over.
        while (!qobject_cast<TAIFileDropPan *>(panel))
            panel = panel->parentWidget();
        QDragLeaveEvent leave;
        QApplication::sendEvent(panel, &leave);
        // After the leave, shownText still gives the message while panelText already holds the
        // earlier text, so the message lies on top of the panel's own text.
        QCOMPARE(shown(), said);
        QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity), before);
        // Only the "list: folders" row waits for the 100 ms message to run out and for the earlier
        // text to return.
        if (QTest::currentDataTag() == QLatin1String("list: folders"))
            QTRY_COMPARE(shown(), before);
    }

    // Paths sit below the temporary folder; an empty list means the row pastes text instead. Rows
    // with two skipped entries expect a message that names the first skipped entry and the number
    // 2.
    void whatAPasteOrDropPassesOverIsSaid_data()
    {
        QTest::addColumn<QByteArrayList>("paths"); // below a temporary folder; empty: a paste
        QTest::addColumn<QString>("clipboardText");
        QTest::addColumn<QString>("said");
        QTest::newRow("a folder") << QByteArrayList{"照片"} << ""
                                  << "已跳过“照片”：只复制文件，不复制文件夹";
        QTest::newRow("a folder, spelled as one") << QByteArrayList{"照片/"} << ""
                                                  << "已跳过“照片”：只复制文件，不复制文件夹";
        QTest::newRow("a missing file") << QByteArrayList{"a.txt", "gone.txt"} << ""
                                        << "已跳过“gone.txt”：文件不存在";
        QTest::newRow("a FIFO") << QByteArrayList{"fifo", "a.txt"} << ""
                                << "已跳过“fifo”：不是普通文件";
        QTest::newRow("two folders") << QByteArrayList{"照片", "a.txt", "sub"} << ""
                                     << "已跳过“照片”等2项：只复制文件，不复制文件夹";
        QTest::newRow("a folder and a FIFO") << QByteArrayList{"a.txt", "sub", "fifo"} << ""
                                             << "已跳过“sub”等2项：不是可复制的文件";
        QTest::newRow("paste: a path as text") << QByteArrayList{} << "/home/u/a.txt"
                                               << "剪贴板上是文字，不是文件";
        QTest::newRow("paste: nothing") << QByteArrayList{} << ""
                                        << "剪贴板上没有文件";
    }

    // The fixture holds two folders, a FIFO and one regular file. Paste rows put only text on the
    // clipboard, while drop rows hand their paths straight to the queue.
    void whatAPasteOrDropPassesOverIsSaid()
    {
        QFETCH(QByteArrayList, paths);
        QFETCH(QString, clipboardText);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const auto cleanup = qScopeGuard([&] { removeTree(dir); });
        ::mkdir(join(dir, "照片").constData(), 0755);
        ::mkdir(join(dir, "sub").constData(), 0755);
        ::mkfifo(join(dir, "fifo").constData(), 0644);
        write(join(dir, "a.txt"), "a");

        TForm_main form;
        form.IdleTimer1->setEnabled(false);
        // Long enough to be seen between two looks of a busy test's loop.
        form.setBriefMessageMs(1000);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString before = form.StatusBar1->shownText(StatusPanels::Activity);
        if (paths.isEmpty()) {
            auto *mime = new QMimeData; // the clipboard takes it
            mime->setText(clipboardText);
            QGuiApplication::clipboard()->setMimeData(mime);
            form.ListBox1->setFocus();
            QTest::keyClick(form.ListBox1, Qt::Key_V, Qt::ControlModifier);
        } else {
            QList<QByteArray> dropped;
            for (const QByteArray &path : std::as_const(paths))
                dropped << join(dir, path);
            // The queue's own intake, as after a drop the panel took.
            form.queue()->appendFiles(dropped);
        }
        // The message is polled because it appears only once intake has judged the paths.
        QTRY_COMPARE(form.StatusBar1->shownText(StatusPanels::Activity), said);
        // Only "a.txt" can be queued, so the count is 1 when the row lists it and 0 otherwise.
        // This includes the "照片/" row, which still names a folder.
        QCOMPARE(form.queue()->count(), int(paths.contains("a.txt")));
        // Once its time is out panel 2 says again what the queue's state is.
        if (QTest::currentDataTag() == QLatin1String("a folder"))
            QTRY_COMPARE(form.StatusBar1->shownText(StatusPanels::Activity), before);
    }

    // Links are followed: a link to a regular file is taken, while a link to a folder, a dangling
    // link and a link to /dev/null are refused. Long paths, raw byte names and extreme timestamps
    // are taken.
    void theQueueTakesRegularFilesOnly_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("queued");
        QTest::newRow("file") << QByteArray("file.txt") << true;
        QTest::newRow("folder") << QByteArray("folder") << false;
        QTest::newRow("missing") << QByteArray("missing.txt") << false;
        QTest::newRow("fifo") << QByteArray("fifo") << false;
        QTest::newRow("device") << QByteArray("device") << false;
        QTest::newRow("link to file") << QByteArray("link") << true;
        QTest::newRow("link to folder") << QByteArray("folder-link") << false;
        QTest::newRow("dangling link") << QByteArray("dangling") << false;
        QTest::newRow("long path") << QByteArray("long") << true;
        QTest::newRow("not UTF-8") << QByteArray("\xc4\xe3\xba\xc3") << true;
        QTest::newRow("1970 timestamp") << QByteArray("epoch.txt") << true;
        QTest::newRow("year 2200") << QByteArray("future.txt") << true;
    }

    // Every fixture entry is created on each run, but only the entry the row names is dropped,
    // together with other.txt.
    void theQueueTakesRegularFilesOnly()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, queued);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const auto cleanup = qScopeGuard([&] { removeTree(dir); });
        QByteArray path = join(dir, name);
        // The links are relative, so each resolves inside the temporary folder.
        write(join(dir, "file.txt"), "x");
        ::mkdir(join(dir, "folder").constData(), 0755);
        ::mkfifo(join(dir, "fifo").constData(), 0644);
        ::symlink("/dev/null", join(dir, "device").constData());
        ::symlink("file.txt", join(dir, "link").constData());
        ::symlink("folder", join(dir, "folder-link").constData());
        ::symlink("nowhere", join(dir, "dangling").constData());
        write(join(dir, QByteArray("\xc4\xe3\xba\xc3")), "gbk");
        write(join(dir, "epoch.txt"), "old");
        // The first timespec sets the access time and the second the modification time. Both are
        // set to zero here.
        const timespec epoch[2] = {{0, 0}, {0, 0}};
        ::utimensat(AT_FDCWD, join(dir, "epoch.txt").constData(), epoch, 0);
        write(join(dir, "future.txt"), "new");
        // Both times are set to the far-future value the row names.
        const timespec future[2] = {{7258118400, 0}, {7258118400, 0}};
        ::utimensat(AT_FDCWD, join(dir, "future.txt").constData(), future, 0);
        // Three nested folders of 100 letters each add 3 × 101 bytes, and "/file.txt" adds 9 more,
        // so the path is at least 312 bytes long before the temporary folder's own path is
        // counted.
        if (name == "long") {
            path = dir;
            for (int i = 0; i < 3; ++i) {
                path += '/' + QByteArray(100, char('a' + i));
                ::mkdir(path.constData(), 0755);
            }
            path += "/file.txt";
            write(path, "deep");
            QVERIFY(path.size() > 300);
        }

        // Alone, a path that is no file is refused or taken depending on
        // whether the look under the drag has finished; beside a file the
        // drop is always taken, and the queue's own check decides.
        const QByteArray other = join(dir, "other.txt");
        write(other, "o");
        TForm_main form;
        QVERIFY(dropOn(form.ListBox1->viewport(), {fileUrl(path), fileUrl(other)}));
        form.queue()->waitForIntake();
        QList<QByteArray> paths;
        for (int row = 0; row < form.queue()->count(); ++row)
            paths << form.queue()->path(row);
        const QList<QByteArray> expected =
            queued ? QList<QByteArray>{path, other} : QList<QByteArray>{other};
        QCOMPARE(paths, expected);
    }

    // The drop holds b, the folder, a, a missing name, c and b again. The queue must hold b, a, c,
    // b: the folder and missing name are skipped, the duplicate is kept and drop order is kept.
    // The list's model shows the same four rows.
    void aMixedDropQueuesItsFilesInDropOrder()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        for (const char *name : {"b", "a", "c"})
            write(join(dir, name), name);
        TForm_main form;
        QVERIFY(
            dropOn(form.ListBox1->viewport(),
                   {fileUrl(join(dir, "b")), fileUrl(dir), fileUrl(join(dir, "a")),
                    fileUrl(join(dir, "none")), fileUrl(join(dir, "c")), fileUrl(join(dir, "b"))}));
        form.queue()->waitForIntake();
        QList<QByteArray> queued;
        for (int row = 0; row < form.queue()->count(); ++row)
            queued << form.queue()->path(row);
        QCOMPARE(queued, (QList<QByteArray>{join(dir, "b"), join(dir, "a"), join(dir, "c"),
                                            join(dir, "b")}));
        QCOMPARE(form.ListBox1->model()->rowCount(), 4);
    }

    // 2500 files with the folder placed at index 7 are dropped, then one more file. The later drop
    // must queue after every file of the large drop, and the folder must still be skipped.
    void aLargeDropIsCheckedAsideAndLaterDropsWaitTheirTurn()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        QList<QByteArray> many;
        for (int i = 0; i < 2500; ++i) {
            many << join(dir, "f" + QByteArray::number(i));
            write(many.back(), "x");
        }
        many.insert(7, dir); // a folder inside the large drop is still skipped
        write(join(dir, "later"), "y");

        TForm_main form;
        // QAbstractItemModelTester watches the queue model's signals through the whole intake and
        // fails the test on any inconsistent change.
        const QAbstractItemModelTester modelTester(
            form.queue(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(dropOn(form.ListBox1->viewport(), fileUrls(many)));
        QVERIFY(dropOn(form.ListBox1->viewport(), {fileUrl(join(dir, "later"))}));
        // The queue is still taking in right after the second drop returns, so the large drop is
        // still being checked when the later one arrives.
        QVERIFY(form.queue()->isTakingIn());
        QTRY_VERIFY_WITH_TIMEOUT(!form.queue()->isTakingIn(), Patience);

        // Removing index 7 takes the folder out. The expected list then holds 2500 files plus
        // "later", 2501 rows in all.
        many.removeAt(7);
        many << join(dir, "later");
        QCOMPARE(form.queue()->count(), many.size());
        for (int row = 0; row < form.queue()->count(); ++row)
            QCOMPARE(form.queue()->path(row), many.at(row));
    }
};

// QTEST_MAIN provides main(), creates the application object and runs each private slot in
// DropPanTest, once for each data row where there is one.
QTEST_MAIN(DropPanTest)
#include "tst_droppan.moc"
