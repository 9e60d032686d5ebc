// Drops on the two panels of the main window: what reaches which panel, and
// what the queue takes from a drop.

#include "TestDrops.h"
#include "TestFiles.h"
#include "app/Unit_main.h"
#include "components/FileDropPan.h"
#include "core/CopyQueue.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace TestDrops;
using namespace TestFiles;

class DropPanTest : public QObject
{
    Q_OBJECT

private slots:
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

    void dropsOverAnyChildReachTheirOwnPanel()
    {
        QFETCH(QString, child);
        QFETCH(QString, panel);
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QStringList reached;
        for (TAIFileDropPan *p : {form.AIFileDropPan1, form.AIFileDropPan2}) {
            p->OnDragFile = [&reached](QObject *sender, const QList<QByteArray> &) {
                reached << sender->objectName();
            };
        }
        auto *target = form.findChild<QWidget *>(child);
        QVERIFY(target);
        if (auto *list = qobject_cast<QListView *>(target))
            target = list->viewport();
        QVERIFY(dropOn(target, {fileUrl("/etc/hostname")}));
        QCOMPARE(reached, QStringList{panel});
    }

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
        const QByteArray longPath = "/tmp/" + QByteArray(120, 'd') + '/' + QByteArray(120, 'e') +
                                    '/' + QByteArray(200, 'f') + ".bin";
        const QList<QByteArray> paths = {"/tmp/z last.txt", "/tmp/中文 名字.txt",
                                         "/tmp/\xc4\xe3\xba\xc3.txt", longPath,
                                         "/tmp/100%25 sure #1?.txt"};
        QList<QUrl> urls = fileUrls(paths);
        urls.insert(1, QUrl(QStringLiteral("https://example.com/page.html")));

        QVERIFY(dropOn(&panel, urls));
        QCOMPARE(calls, 1);
        QCOMPARE(seen, paths);
        QCOMPARE(panel.FileList(), paths);
        QVERIFY(longPath.size() > 400);

        // The list is refilled, not extended, and kept without a handler too.
        panel.OnDragFile = nullptr;
        QVERIFY(dropOn(&panel, {fileUrl("/tmp/one")}));
        QCOMPARE(panel.FileList(), QList<QByteArray>{"/tmp/one"});
    }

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
        QCOMPARE(panel.property("AcceptFile").toBool(), true);
        QCOMPARE(panel.frameShadow(), QFrame::Sunken);
    }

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
            const QByteArray path = target == form.Edit1 ? raw(tmp.path()) : file;
            QCOMPARE(int(dropAnswer(target, {fileUrl(path)}, Qt::DropActions(possible),
                                    Qt::DropAction(proposed))),
                     answer);
        }
        form.queue()->waitForIntake();
        QCOMPARE(form.queue()->count(), answer == Qt::CopyAction ? 1 : 0);
    }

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
        QTest::newRow("list: 100 folders, then a file")
            << list << folders + QByteArrayList{file} << true;
        QTest::newRow("list: another host")
            << list << QByteArrayList{"file://far.example/etc/x"} << false;
        QTest::newRow("list: relative") << list << QByteArrayList{"file:etc/hostname"} << false;
        QTest::newRow("field: folder") << field << QByteArrayList{folder} << true;
        QTest::newRow("field: web") << field << QByteArrayList{"https://example.com/"} << false;
        QTest::newRow("field: empty") << field << QByteArrayList{} << false;
    }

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
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        ::mkdir(join(dir, "a").constData(), 0755);
        ::mkdir(join(dir, "b").constData(), 0755);
        QList<QByteArray> paths = {join(dir, "a"), join(dir, "missing"), join(dir, "b")};
        if (withFile) {
            write(join(dir, "f.txt"), "x");
            paths << join(dir, "f.txt");
        }
        TForm_main form;
        QWidget *target = form.ListBox1->viewport();
        QMimeData mime;
        mime.setUrls(fileUrls(paths));
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted()); // not known yet: taken
        const auto hover = [&] {
            QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &move);
            return move.isAccepted();
        };
        if (withFile)
            QVERIFY(hover()); // taken whether or not the look has finished
        else
            QTRY_VERIFY(!hover());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        QCOMPARE(drop.isAccepted(), withFile);
        QCOMPARE(drop.dropAction(), withFile ? Qt::CopyAction : Qt::IgnoreAction);
    }

    void pasteQueuesTheClipboardsFilesAsADrop_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("uri-list") << "text/uri-list" << QByteArray();
        QTest::newRow("gnome") << "x-special/gnome-copied-files" << QByteArray("copy\n");
        QTest::newRow("gnome cut") << "x-special/gnome-copied-files" << QByteArray("cut\n");
    }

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
        QCOMPARE(form.queue()->count(), 2);
        QCOMPARE(form.queue()->path(0), a);
        QCOMPARE(form.queue()->path(1), b);
        QCOMPARE(form.Edit1->text(), QString());

        // The menu's 粘贴 does the same.
        const QList<QAction *> actions = form.ListBox1->actions();
        const auto paste = std::find_if(actions.cbegin(), actions.cend(), [](QAction *action) {
            return action->text() == QStringLiteral("粘贴");
        });
        QVERIFY(paste != actions.cend());
        (*paste)->trigger();
        form.queue()->waitForIntake();
        QCOMPARE(form.queue()->count(), 4);

        // In the destination field Ctrl+V pastes text, and queues nothing.
        form.Edit1->setFocus();
        form.Edit1->clear();
        QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.Edit1->text(), QStringLiteral("typed text"));
        form.queue()->waitForIntake();
        QCOMPARE(form.queue()->count(), 4);
    }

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

    void theQueueTakesRegularFilesOnly()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, queued);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        const auto cleanup = qScopeGuard([&] { removeTree(dir); });
        QByteArray path = join(dir, name);
        write(join(dir, "file.txt"), "x");
        ::mkdir(join(dir, "folder").constData(), 0755);
        ::mkfifo(join(dir, "fifo").constData(), 0644);
        ::symlink("/dev/null", join(dir, "device").constData());
        ::symlink("file.txt", join(dir, "link").constData());
        ::symlink("folder", join(dir, "folder-link").constData());
        ::symlink("nowhere", join(dir, "dangling").constData());
        write(join(dir, QByteArray("\xc4\xe3\xba\xc3")), "gbk");
        write(join(dir, "epoch.txt"), "old");
        const timespec epoch[2] = {{0, 0}, {0, 0}};
        ::utimensat(AT_FDCWD, join(dir, "epoch.txt").constData(), epoch, 0);
        write(join(dir, "future.txt"), "new");
        const timespec future[2] = {{7258118400, 0}, {7258118400, 0}};
        ::utimensat(AT_FDCWD, join(dir, "future.txt").constData(), future, 0);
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

        TForm_main form;
        QVERIFY(dropOn(form.ListBox1->viewport(), {fileUrl(path)}));
        form.queue()->waitForIntake();
        QCOMPARE(form.queue()->count(), queued ? 1 : 0);
        if (queued)
            QCOMPARE(form.queue()->path(0), path);
    }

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
        const QAbstractItemModelTester modelTester(
            form.queue(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(dropOn(form.ListBox1->viewport(), fileUrls(many)));
        QVERIFY(dropOn(form.ListBox1->viewport(), {fileUrl(join(dir, "later"))}));
        QVERIFY(form.queue()->isTakingIn());
        QTRY_VERIFY(!form.queue()->isTakingIn());

        many.removeAt(7);
        many << join(dir, "later");
        QCOMPARE(form.queue()->count(), many.size());
        for (int row = 0; row < form.queue()->count(); ++row)
            QCOMPARE(form.queue()->path(row), many.at(row));
    }
};

QTEST_MAIN(DropPanTest)
#include "tst_droppan.moc"
