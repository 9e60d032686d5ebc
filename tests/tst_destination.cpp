// Choosing the destination: the folder chooser, folder drops on the
// destination row, the "..." button, and the contact link.

#include "TestDrops.h"
#include "TestFiles.h"
#include "TestModal.h"
#include "app/Unit_main.h"
#include "components/FileDropPan.h"
#include "components/IdleTimer.h"
#include "components/StatusPanels.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"
#include "core/RawPath.h"
#include "util/FolderChooser.h"
#include "util/ShellHelpers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace TestDrops;
using namespace TestFiles;

namespace {

// Every test starts and ends with no answer queued for a chooser.
struct NoAnswersLeft
{
    // The constructor and destructor both drain queued answers. Answers left behind by an earlier
    // failed test cannot leak into this one, and this one leaves none for the next.
    NoAnswersLeft() { FolderChooser::takeUnusedAnswers(); }
    ~NoAnswersLeft() { FolderChooser::takeUnusedAnswers(); }
};

// Every name below `folder`, hidden ones included, relative and sorted.
QStringList tree(const QString &folder)
{
    QStringList names;
    // Hidden and System take in dotfiles and special entries, NoDotAndDotDot drops . and .., and
    // Subdirectories recurses. A snapshot taken before can then show any file written anywhere
    // below.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    // Sorting makes two snapshots comparable whatever order the iterator walked the tree in.
    names.sort();
    return names;
}

void typeInChooser(QFileDialog *dialog, const QString &text)
{
    // Looks up the dialog's line edit by its object name. This only works because main forces Qt's
    // widget dialogs, which have child widgets to find.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // On failure, QVERIFY returns from this helper only; the failure is still recorded for the
    // calling test.
    QVERIFY(edit);
    edit->setText(text);
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Its name matches the "open" passed to setUrlHandler. QDesktopServices calls it with the URL
    // instead of launching anything.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class DestinationTest : public QObject
{
    Q_OBJECT

private slots:
    void theChooserAsItOpens_data()
    {
        QTest::addColumn<bool>("allowCreate");
        QTest::newRow("without creation") << false;
        QTest::newRow("with creation") << true;
    }

    void theChooserAsItOpens()
    {
        QFETCH(bool, allowCreate);
        QTemporaryDir tmp;
        const FolderChooser chooser(nullptr, allowCreate, tmp.path());
        QCOMPARE(chooser.windowTitle(), QStringLiteral("选择目录"));
        QCOMPARE(chooser.fileMode(), QFileDialog::Directory);
        QCOMPARE(chooser.directory().absolutePath(), tmp.path());
        // ReadOnly leaves out the new-folder control. The check asserts that ReadOnly is set
        // exactly when creation is not allowed.
        QVERIFY2(chooser.testOption(QFileDialog::ReadOnly) != allowCreate,
                 "a new folder is offered only with creation allowed");
        QVERIFY(chooser.chosen().isEmpty());
    }

    void theCreatePromptAsItOpens()
    {
        const auto box = FolderChooser::createPrompt(nullptr);
        QCOMPARE(box->windowTitle(), QStringLiteral("选择目录"));
        QCOMPARE(box->text(), QStringLiteral("指定的目录不存在. 创建吗?"));
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // Yes is the default button, so Return confirms the creation.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
    }

    void selectFolderOkReturnsTheFolderTheChooserShows_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("expected");
        // Placeholders are swapped for real paths in the test itself, because the temporary folder
        // does not exist yet when the data function runs.
        QTest::newRow("start folder") << "<tmp>/a"
                                      << "<tmp>/a";
        QTest::newRow("empty: current folder") << ""
                                               << "<cwd>";
        // Root must come back as "/" and not be trimmed to an empty string.
        QTest::newRow("root keeps its separator") << "/"
                                                  << "/";
    }

    void selectFolderOkReturnsTheFolderTheChooserShows()
    {
        QFETCH(QString, start);
        QFETCH(QString, expected);
        const NoAnswersLeft answers;
        QTemporaryDir tmp;
        QDir(tmp.path()).mkdir(QStringLiteral("a"));
        const auto resolve = [&](QString s) {
            return s.replace(QStringLiteral("<tmp>"), tmp.path())
                .replace(QStringLiteral("<cwd>"), QDir::currentPath());
        };
        QString folder = resolve(start);
        FolderChooser::setNextAnswer(QString()); // OK on the folder it shows
        QVERIFY(SelectFolder(false, folder));
        QCOMPARE(folder, resolve(expected));
        // Zero unused answers proves the chooser read exactly the answers queued for it.
        QCOMPARE(FolderChooser::takeUnusedAnswers(), 0);
    }

    void cancelLeavesTheFolderAlone()
    {
        const NoAnswersLeft answers;
        // Both an empty start and a real path must survive a cancel unchanged.
        for (const QString &start : {QString(), QStringLiteral("/tmp")}) {
            QString folder = start;
            // nullopt stands for cancel, as opposed to an empty string, which is OK on the folder
            // shown.
            FolderChooser::setNextAnswer(std::nullopt);
            QVERIFY(!SelectFolder(false, folder));
            QCOMPARE(folder, start);
        }
    }

    void cancelEscapeAndCloseBoxTakeNothing_data()
    {
        QTest::addColumn<int>("how");
        // how picks the route below: 0 rejects, 1 presses Escape, 2 closes the window.
        QTest::newRow("cancel") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("close box") << 2;
    }

    void cancelEscapeAndCloseBoxTakeNothing()
    {
        QFETCH(int, how);
        QTemporaryDir tmp;
        FolderChooser chooser(nullptr, false, tmp.path());
        chooser.open(); // window-modal: shown, no loop of its own
        // Escape and close only act on a window that is actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        if (how == 0)
            chooser.reject();
        else if (how == 1)
            QTest::keyClick(&chooser, Qt::Key_Escape);
        else
            chooser.close();
        QVERIFY(!chooser.isVisible());
        // All three routes must end as Rejected with nothing chosen.
        QCOMPARE(chooser.result(), int(QDialog::Rejected));
        QVERIFY(chooser.chosen().isEmpty());
    }

    void withoutCreationATypedNewFolderIsRefused()
    {
        const NoAnswersLeft answers;
        QTemporaryDir tmp;
        QString folder = tmp.path();
        FolderChooser::setNextAnswer(QStringLiteral("new")); // refused: the chooser stays
        FolderChooser::setNextAnswer(std::nullopt);          // then the user gives up
        QVERIFY(!SelectFolder(false, folder));
        QCOMPARE(folder, tmp.path());
        QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/new")));
        // Both answers were used, which proves the refused name kept the chooser asking.
        QCOMPARE(FolderChooser::takeUnusedAnswers(), 0);
    }

    void withCreationATypedPathIsConfirmedFirst()
    {
        const NoAnswersLeft answers;
        QTemporaryDir tmp;
        const QString typed = tmp.path() + QStringLiteral("/made/later");
        QString folder = tmp.path();
        // No keeps the chooser open; OK again, then Yes takes the path.
        FolderChooser::setNextAnswer(typed);
        // Chooser answers and create answers are queued interleaved and read in order: OK, No, OK,
        // Yes.
        FolderChooser::setNextCreateAnswer(false);
        FolderChooser::setNextAnswer(typed);
        FolderChooser::setNextCreateAnswer(true);
        QVERIFY(SelectFolder(true, folder));
        QCOMPARE(folder, typed);
        QCOMPARE(FolderChooser::takeUnusedAnswers(), 0);
        QVERIFY2(!QFileInfo::exists(typed), "the chooser creates nothing itself");

        // An existing folder is taken without asking.
        FolderChooser::setNextAnswer(tmp.path());
        // No create answer is queued here, so this passes only if an existing folder skips the
        // question.
        QVERIFY(SelectFolder(true, folder));
        QCOMPARE(folder, tmp.path());
    }

    void theShownChooserAsksBeforeTakingANewPath()
    {
        const NoAnswersLeft answers;
        QTemporaryDir tmp;
        const QString typed = tmp.path() + QStringLiteral("/made");
        FolderChooser chooser(nullptr, true, tmp.path());
        chooser.open();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // Puts a path that does not exist in the field, so accept has to ask about creating it.
        typeInChooser(&chooser, typed);
        FolderChooser::setNextCreateAnswer(false);
        // With No queued, this accept must leave the dialog open with nothing chosen.
        chooser.accept();
        QVERIFY2(chooser.isVisible(), "No keeps the chooser open");
        QVERIFY(chooser.chosen().isEmpty());
        FolderChooser::setNextCreateAnswer(true);
        chooser.accept();
        QVERIFY(!chooser.isVisible());
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QCOMPARE(chooser.chosen(), typed);
        // Accepting only hands the path back; making the folder is left to the caller.
        QVERIFY(!QFileInfo::exists(typed));
    }

    void openWithShellHandsAddressesToTheDesktop_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("belowWorkingFolder");
        // The second column is the address with its double slash collapsed, which is what the
        // address names when read as a relative file path.
        QTest::newRow("web") << QStringLiteral("https://example.com/about")
                             << QStringLiteral("https:/example.com/about");
        // Tolvane's own page, installed with it.
        QTest::newRow("file") << QStringLiteral("file:///opt/tolvane/tolvane.html")
                              << QStringLiteral("file:/opt/tolvane/tolvane.html");
    }

    void openWithShellHandsAddressesToTheDesktop()
    {
        QFETCH(QString, address);
        QFETCH(QString, belowWorkingFolder);
        const QString scheme = QUrl(address).scheme();
        UrlCatcher catcher;
        // Sends URLs of this scheme to the catcher instead of the desktop. The guard below removes
        // the handler even if a check returns early.
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        const auto restore = qScopeGuard([&] { QDesktopServices::unsetUrlHandler(scheme); });
        // A program that the address also names as a path below the working
        // folder is not what the address means: it is neither looked at nor run.
        QTemporaryDir cwd;
        const QString before = QDir::currentPath();
        // This guard is declared after cwd, so it restores the working folder before the temporary
        // folder is removed.
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        const QString program = cwd.path() + QLatin1Char('/') + belowWorkingFolder;
        QVERIFY(QDir().mkpath(QFileInfo(program).path()));
        // The script only leaves a file named ran in its working folder; the check at the end
        // looks for that file.
        write(raw(program), "#!/bin/sh\ntouch ran\n", 0755);
        QVERIFY(QDir::setCurrent(cwd.path()));
        QVERIFY(OpenWithShell(address, QString()));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(address)});
        // No ran file shows that the same-named program below the working folder was never run.
        QVERIFY(!QFileInfo::exists(cwd.path() + QStringLiteral("/ran")));
    }

    void openWithShellStartsAProgramInItsFolder()
    {
        QTemporaryDir tmp;
        const QString script = tmp.path() + QStringLiteral("/prog.sh");
        // The script records its working folder and its first argument in out.txt, written in
        // whatever folder it runs in.
        write(raw(script), "#!/bin/sh\npwd > out.txt\necho \"$1\" >> out.txt\n", 0755);
        // The quotes group the two words into one argument, so the expected line is hello there
        // without quotes.
        QVERIFY(OpenWithShell(script, QStringLiteral("\"hello there\"")));
        // The program runs on its own, so the file is polled until it appears with both lines.
        QTRY_COMPARE(read(raw(tmp.path()) + "/out.txt"), raw(tmp.path()) + "\nhello there\n");
    }

    void theButtonSetsTheFieldOnOkAndKeepsItOnCancel()
    {
        const NoAnswersLeft answers;
        QTemporaryDir tmp;
        QDir(tmp.path()).mkdir(QStringLiteral("first"));
        TForm_main form;
        form.show();
        form.setDestination(raw(tmp.path()) + "/first");
        form.pump()->waitForCheck(); // what the button goes by

        // Opens at the current destination: OK there keeps it.
        FolderChooser::setNextAnswer(QString());
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        // OK at the folder the chooser opened on keeps the same destination.
        QCOMPARE(form.Edit1->text(), tmp.path() + QStringLiteral("/first"));
        // OK on another folder takes it at once.
        FolderChooser::setNextAnswer(tmp.path());
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(form.Edit1->text(), tmp.path());
        // destination() holds raw bytes, so it is compared with the raw form of the path.
        QCOMPARE(form.destination(), raw(tmp.path()));

        FolderChooser::setNextAnswer(std::nullopt);
        // Calls the click handler directly; cancel must leave both the field and the destination
        // as they were.
        form.Button1Click(form.Button1);
        QCOMPARE(form.Edit1->text(), tmp.path());
        QCOMPARE(form.destination(), raw(tmp.path()));

        // Without a usable destination it opens at the current folder.
        form.Edit1->setText(QStringLiteral("/no/such/place"));
        // Emitting editingFinished makes the form take the typed text, here a path that does not
        // exist.
        emit form.Edit1->editingFinished();
        FolderChooser::setNextAnswer(QString());
        form.Button1Click(form.Button1);
        // With no usable destination, the chooser opened at the current folder, and OK there put
        // that folder in the field.
        QCOMPARE(form.Edit1->text(), QDir::currentPath());
        QCOMPARE(FolderChooser::takeUnusedAnswers(), 0);
    }

    void copyingGoesOnWhileTheChooserIsOpen()
    {
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        ::mkdir((dir + "/dst").constData(), 0755);
        QList<QByteArray> files;
        for (const char *name : {"1", "2", "3"}) {
            write(dir + '/' + name, name);
            files << dir + '/' + name;
        }
        TForm_main form;
        form.show();
        form.queue()->appendFiles(files);
        // Waits until the files are in the queue before a destination is set, so copying can start
        // while the chooser is open.
        form.queue()->waitForIntake();
        form.setDestination(dir + "/dst");
        // The real chooser, modal, with its own loop: the clock keeps copying.
        int leftWhileOpen = -1;
        // Runs when a QFileDialog is shown and waits, inside the dialog's own loop, up to 30 s for
        // the queue to empty. leftWhileOpen starts at -1, so a callback that never ran fails the
        // check below.
        const TestModal::Answerer whileOpen("QFileDialog", [&](QWidget *dialog) {
            QTRY_COMPARE_WITH_TIMEOUT(form.queue()->count(), 0, 30000);
            leftWhileOpen = form.queue()->count();
            // Rejecting ends the dialog's loop so Button1Click can return.
            static_cast<QDialog *>(dialog)->reject();
        });
        form.Button1Click(form.Button1);
        QCOMPARE(whileOpen.answered(), 1);
        QCOMPARE(leftWhileOpen, 0);
        // All three files reached dst.
        QCOMPARE(listing(dir + "/dst"), (QList<QByteArray>{"1", "2", "3"}));
    }

    void folderDropsOnTheDestinationRow_data()
    {
        QTest::addColumn<QList<QByteArray>>("dropped");
        QTest::addColumn<QByteArray>("expected"); // "" = unchanged
        QTest::addColumn<QString>("said");        // in panel 2, when unchanged
        QTest::newRow("a folder") << QList<QByteArray>{"<tmp>/dst"} << QByteArray("<tmp>/dst")
                                  << QString();
        QTest::newRow("folder with trailing slash, as delivered")
            << QList<QByteArray>{"<tmp>/dst/"} << QByteArray("<tmp>/dst/") << QString();
        // Only the first dropped item decides: a file first leaves the destination unchanged even
        // with a folder after it.
        QTest::newRow("a file then a folder") << QList<QByteArray>{"<tmp>/file", "<tmp>/dst"}
                                              << QByteArray() << "“file”不是文件夹，保存位置未变";
        // A folder first is taken and the file after it is ignored.
        QTest::newRow("a folder then a file")
            << QList<QByteArray>{"<tmp>/dst", "<tmp>/file"} << QByteArray("<tmp>/dst") << QString();
        QTest::newRow("missing") << QList<QByteArray>{"<tmp>/none"} << QByteArray()
                                 << "“none”不存在，保存位置未变";
        QTest::newRow("root") << QList<QByteArray>{"/"} << QByteArray("/") << QString();
        // Stands for a path three 100-byte components below the temporary folder.
        QTest::newRow("long path")
            << QList<QByteArray>{"<long>"} << QByteArray("<long>") << QString();
        // A folder name of raw bytes; it must come back byte for byte as the destination.
        QTest::newRow("not UTF-8") << QList<QByteArray>{"<tmp>/\xc4\xbf\xc2\xbc"}
                                   << QByteArray("<tmp>/\xc4\xbf\xc2\xbc") << QString();
    }

    void folderDropsOnTheDestinationRow()
    {
        QFETCH(QList<QByteArray>, dropped);
        QFETCH(QByteArray, expected);
        QFETCH(QString, said);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        // Declared after tmp, so this removes the tree by its raw bytes before QTemporaryDir goes
        // out of scope.
        const auto cleanup = qScopeGuard([&] { removeTree(dir); });
        QByteArray longPath = dir;
        for (char c : {'p', 'q', 'r'}) {
            // Each level adds 101 bytes, so the path ends 303 bytes below dir.
            longPath += '/' + QByteArray(100, c);
            ::mkdir(longPath.constData(), 0755);
        }
        ::mkdir((dir + "/dst").constData(), 0755);
        ::mkdir((dir + "/\xc4\xbf\xc2\xbc").constData(), 0755);
        write(dir + "/file", "f");
        const auto resolve = [&](QByteArray p) {
            return p.replace("<tmp>", dir).replace("<long>", longPath);
        };
        for (QByteArray &p : dropped)
            p = resolve(p);

        TForm_main form;
        // The idle timer is off, so copying happens only when the test calls IdleTimer1Timer
        // below.
        form.IdleTimer1->setEnabled(false);
        form.show();
        form.setDestination(dir + "/file"); // something to keep
        const QString shownBefore = form.Edit1->text();
        // The drop must be accepted whether or not the destination changes.
        QVERIFY(dropOn(form.Edit1, fileUrls(dropped)));
        QTRY_VERIFY(!form.isCheckingFolderDrop()); // looked at off the UI thread
        if (expected.isEmpty()) {
            QCOMPARE(form.destination(), dir + "/file");
            QCOMPARE(form.Edit1->text(), shownBefore);
            // Panel 2 says what was not taken, and why.
            QCOMPARE(form.StatusBar1->shownText(StatusPanels::Activity), said);
            return;
        }
        // The destination keeps the dropped bytes as given, trailing slash included.
        QCOMPARE(form.destination(), resolve(expected));
        QVERIFY(!form.Edit1->text().isEmpty());

        // Files now go to exactly those bytes, whatever the field shows.
        const QByteArray gbkFile = "\xce\xc4\xbc\xfe.txt";
        // A file whose name is the raw bytes in gbkFile.
        write(dir + '/' + gbkFile, "bytes");
        form.queue()->appendFiles({dir + '/' + gbkFile});
        form.queue()->waitForIntake();
        emit form.Edit1->editingFinished(); // leaving the untouched field changes nothing
        form.IdleTimer1Timer(form.IdleTimer1);
        form.pump()->waitForCopy();
        // targetPath builds the expected file path from the destination bytes and the file name.
        // Reading that path proves the copy used those bytes and not the field's text.
        const QByteArray target = RawPath::targetPath(resolve(expected), gbkFile);
        QCOMPARE(read(target), QByteArray("bytes"));
        // A copy into root would outlive the temporary folder's cleanup, so it is removed by hand.
        if (resolve(expected) == "/")
            ::unlink(target.constData());
    }

    void typedDestinationsAreToldTruthfully_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("panel"); // what panel 2 says; "" = the file is copied
        QTest::addColumn<QString>("copiedTo");
        // Placeholders are resolved in the test: <tmp>, <home> and <nul>, the last as a QChar(0).
        QTest::newRow("nothing typed") << ""
                                       << "请先拖入或选择要保存的文件位置"
                                       << "";
        QTest::newRow("missing") << "<tmp>/none"
                                 << "保存位置不存在"
                                 << "";
        QTest::newRow("a regular file") << "<tmp>/file"
                                        << "保存位置不是文件夹"
                                        << "";
        QTest::newRow("below a file") << "<tmp>/file/x"
                                      << "保存位置不存在"
                                      << "";
        // The text before the NUL names the existing dst folder, yet nothing is copied, and the
        // panel shows the same message as for a regular file.
        QTest::newRow("NUL inside") << "<tmp>/dst<nul>/hidden"
                                    << "保存位置不是文件夹"
                                    << "";
        // ~, ~/x and bare relative names resolve against HOME, which the test points at tmp/home.
        QTest::newRow("~ alone") << "~"
                                 << ""
                                 << "<home>";
        QTest::newRow("~/x") << "~/sub"
                             << ""
                             << "<home>/sub";
        QTest::newRow("relative, below home") << "sub"
                                              << ""
                                              << "<home>/sub";
        // A file URL is turned into its path.
        QTest::newRow("file URL") << "file://<tmp>/dst"
                                  << ""
                                  << "<tmp>/dst";
        QTest::newRow("a folder") << "<tmp>/dst"
                                  << ""
                                  << "<tmp>/dst";
        // Spaces around a typed or pasted path are not part of it.
        QTest::newRow("spaces around") << " \t<tmp>/dst  "
                                       << ""
                                       << "<tmp>/dst";
        QTest::newRow("spaces around ~/x") << "  ~/sub "
                                           << ""
                                           << "<home>/sub";
    }

    void typedDestinationsAreToldTruthfully()
    {
        QFETCH(QString, typed);
        QFETCH(QString, panel);
        QFETCH(QString, copiedTo);
        QTemporaryDir tmp;
        const QString home = tmp.path() + QStringLiteral("/home");
        for (const QString &folder :
             {home, home + QStringLiteral("/sub"), tmp.path() + QStringLiteral("/dst")})
            QDir().mkpath(folder);
        write(raw(tmp.path()) + "/file", "f");
        const QByteArray source = raw(tmp.path()) + "/a.txt";
        write(source, "payload");
        const QByteArray oldHome = qgetenv("HOME");
        // HOME is replaced with the test's own folder so ~ and relative names stay inside tmp; the
        // guard puts the old value back.
        qputenv("HOME", QFile::encodeName(home));
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
        const auto resolve = [&](QString text) {
            return text.replace(QStringLiteral("<tmp>"), tmp.path())
                .replace(QStringLiteral("<home>"), home)
                .replace(QStringLiteral("<nul>"), QString(QChar(0)));
        };

        TForm_main form;
        form.IdleTimer1->setEnabled(false); // the ticks are driven from here
        form.show();
        // A missing folder is offered to be made: not here.
        const TestModal::Answerer no(
            "QMessageBox", [](QWidget *box) { static_cast<QMessageBox *>(box)->reject(); });
        form.queue()->appendFiles({source});
        form.queue()->waitForIntake();
        // Snapshot taken before typing, so any file written afterwards shows up in the comparison.
        const QStringList before = tree(tmp.path());
        form.Edit1->setFocus();
        form.Edit1->setText(resolve(typed));
        // Return commits the field the way a user would.
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        // Several passes, each with the look at the destination it asked for
        // and the copy that look may have started.
        for (int i = 0; i < 3; ++i) {
            form.IdleTimer1Timer(form.IdleTimer1);
            form.pump()->waitForCopy();
        }
        if (!panel.isEmpty()) {
            // panelText is checked right after the three passes, while the message is still there.
            QCOMPARE(form.StatusBar1->panelText(StatusPanels::Activity), panel);
            // The file waits: no copy was tried (a tried one would be marked
            // failed), and nothing was written anywhere.
            QCOMPARE(form.queue()->count(), 1);
            // The file is still Waiting, not failed, which shows no copy of it was started.
            QCOMPARE(form.queue()->state(0), CopyQueue::State::Waiting);
            QVERIFY(!form.pump()->isCopying());
            QCOMPARE(tree(tmp.path()), before);
            return;
        }
        // An empty queue means the one file was copied and left the queue.
        QCOMPARE(form.queue()->count(), 0);
        QCOMPARE(read(raw(resolve(copiedTo)) + "/a.txt"), QByteArray("payload"));
        QStringList expected = before;
        expected << QDir(tmp.path()).relativeFilePath(resolve(copiedTo) + QStringLiteral("/a.txt"));
        expected.sort();
        QCOMPARE(tree(tmp.path()), expected);            // there and nowhere else
        QCOMPARE(form.Edit1->text(), resolve(copiedTo)); // the field shows where files go
    }

    // A typed destination that does not exist is made in one step, once the
    // user has said yes to a question that names it; never without asking.
    void aMissingTypedDestinationIsMadeOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("danglingLink"); // a link to nothing stands at the path
        QTest::newRow("yes") << true << false;
        QTest::newRow("no") << false << false;
        // A dangling symbolic link stands at the wanted path, so the path is taken but is not a
        // folder.
        QTest::newRow("yes, but a link to nothing is there") << true << true;
    }

    void aMissingTypedDestinationIsMadeOnlyWhenAsked()
    {
        QFETCH(bool, yes);
        QFETCH(bool, danglingLink);
        QTemporaryDir tmp;
        const QByteArray dir = raw(tmp.path());
        // Two levels, neither of them existing, with a last part holding non-ASCII characters and
        // a space; the question must show it exactly.
        const QByteArray wanted = dir + "/new/照片 备份";
        write(dir + "/a.txt", "payload");
        if (danglingLink) {
            QVERIFY(QDir().mkpath(QFile::decodeName(dir + "/new")));
            // Makes wanted a link to dir/nowhere, which does not exist.
            QVERIFY(QFile::link(QFile::decodeName(dir + "/nowhere"), QFile::decodeName(wanted)));
        }
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.queue()->appendFiles({dir + "/a.txt"});
        form.queue()->waitForIntake();
        QString asked;
        // Clicks Yes or No according to the row and keeps the question text for the check below.
        const TestModal::Answerer answer("QMessageBox", [&](QWidget *w) {
            auto *box = static_cast<QMessageBox *>(w);
            asked = box->text();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        form.Edit1->setFocus();
        form.Edit1->setText(QFile::decodeName(wanted));
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        // The question comes after the form's check of the path, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(answer.answered(), 1, 30000);
        QVERIFY2(asked.contains(QFile::decodeName(wanted)), qPrintable(asked));
        if (!yes) {
            QTRY_COMPARE_WITH_TIMEOUT(form.StatusBar1->panelText(StatusPanels::Activity),
                                      QStringLiteral("保存位置不存在"), 30000);
            // Only a.txt is in dir: with No, even the new parent folder was not made.
            QCOMPARE(listing(dir), QList<QByteArray>{"a.txt"});
            QCOMPARE(form.queue()->count(), 1);
            return;
        }
        if (danglingLink) {
            // Not made, and said so: the file waits, nothing appears where the link points.
            QTRY_VERIFY_WITH_TIMEOUT(form.StatusBar1->shownText(StatusPanels::Activity)
                                         .startsWith(QStringLiteral("无法新建")),
                                     30000);
            QCOMPARE(form.queue()->count(), 1);
            // No folder appeared where the link points, so the creation did not follow the link.
            QVERIFY(!QFileInfo::exists(QFile::decodeName(dir + "/nowhere")));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(form.queue()->count(), 0, 30000);
        QCOMPARE(read(wanted + "/a.txt"), QByteArray("payload"));
        // With Yes, the new folder becomes the destination and the file is copied into it.
        QCOMPARE(form.destination(), wanted);
        QCOMPARE(answer.answered(), 1);
    }

    void theStatusBarOpensTheHomePage()
    {
        UrlCatcher catcher;
        // Takes the home page's scheme, so the click is caught instead of opening a browser.
        const QString scheme = QUrl(TForm_main::homePage()).scheme();
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
        const auto restore = qScopeGuard([&] { QDesktopServices::unsetUrlHandler(scheme); });
        TForm_main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int i = 0; i < StatusPanels::PanelCount; ++i) {
            const QRect panel = form.StatusBar1->panel(StatusPanels::Panel(i))->geometry();
            // Clicks the centre of each panel in turn.
            QTest::mouseClick(form.StatusBar1, Qt::LeftButton, {}, panel.center());
        }
        // Exactly three of the clicks lead to an address, and the first one caught is the home
        // page.
        QCOMPARE(catcher.urls.size(), 3);
        QCOMPARE(catcher.urls.first(), QUrl(TForm_main::homePage()));
    }
};

// A hand-written main instead of the QtTest macro, so the attribute below can be set first.
int main(int argc, char **argv)
{
    // Must be set before the QApplication exists. It forces Qt's widget dialogs, whose children
    // the tests find by name and whose windows they wait for.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    DestinationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_destination.moc"
