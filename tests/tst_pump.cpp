// The queue and the pump, tick by tick, on real files; no display needed.

#include "TestFiles.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"
#include "core/RawPath.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <utility>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace TestFiles;

#ifndef Q_OS_WIN
namespace {
// A read that blocks in the kernel until the test writes to the pipe, or a
// signal interrupts it: stands for a call into a share that stopped answering.
struct BlockingPipe
{
    int fds[2] = {-1, -1};
    BlockingPipe()
    {
        if (::pipe(fds) != 0)
            qFatal("pipe");
    }
    ~BlockingPipe()
    {
        release();
        ::close(fds[0]);
    }
    void block() const
    {
        char c = 0;
        (void)!::read(fds[0], &c, 1);
    }
    void release()
    {
        if (fds[1] >= 0)
            ::close(std::exchange(fds[1], -1));
    }
    // Copy options whose source stops answering after a copy's first chunk:
    // once, or in every copy.
    FileCopy::Options stallAfterFirstChunk(bool once)
    {
        auto armed = std::make_shared<std::atomic<bool>>(true);
        FileCopy::Options options;
        options.beforeSourceRead = [this, once, armed](qint64 offset) {
            if (offset > 0 && (!once || armed->exchange(false)))
                block();
        };
        return options;
    }
};
} // namespace
#endif

class PumpTest : public QObject
{
    Q_OBJECT

private:
    static QStringList describe(const PumpStatus &s)
    {
        using A = PumpStatus::Activity;
        QString activity;
        switch (s.activity) {
        case A::Hint:
            activity = "hint";
            break;
        case A::Advert:
            activity = "advert";
            break;
        case A::NoDestination:
            activity = "no destination";
            break;
        case A::Copying:
            activity = "copying " + s.name;
            break;
        case A::Failed:
            activity = "failed " + s.name;
            break;
        case A::Waiting:
            activity = "waiting " + QString::number(int(s.reason));
            break;
        }
        if (!s.counted)
            return {{}, {}, activity};
        return {QString::number(s.copied), QString::number(s.remaining), activity};
    }
    static QString waitingFor(CopyReason reason)
    {
        return "waiting " + QString::number(int(reason));
    }

    struct Fixture
    {
        Sandbox box;
        QByteArray src = box.path("src");
        QByteArray dst = box.path("dst");
        WorkerPool workers;
        CopyQueue queue{&workers};
        // Checks every change the queue reports (copies, failures, retries,
        // removals) against the model rules views rely on.
        QAbstractItemModelTester modelTester{
            &queue, QAbstractItemModelTester::FailureReportingMode::QtTest};
        CopyPump pump{&queue, &workers};

        Fixture()
        {
            makeFolder(src);
            makeFolder(dst);
        }
        QByteArray file(const QByteArray &name, const QByteArray &content)
        {
            const QByteArray path = join(src, name);
            if (!write(path, content))
                qFatal("cannot write fixture file");
            return path;
        }
        // Queues the files that exist, as a drop does, once they are looked at.
        void add(const QList<QByteArray> &paths)
        {
            queue.appendFiles(paths);
            queue.waitForIntake();
        }
        // The status in a short form: count, remaining, what panel 2 is about.
        QStringList texts() const { return describe(pump.status()); }
        QString activity() const { return texts().at(2); }
        // One tick and the look at the destination it asked for; then let a
        // copy it started finish.
        // One tick, and what it left shown.
        QStringList tickAndSay()
        {
            pump.tick();
            return texts();
        }
        QStringList tickAndFinish()
        {
            pump.tick();
            pump.waitForCheck();
            const QStringList shown = texts();
            pump.waitForCopy();
            return shown;
        }
    };

private slots:
    void copiesOneFilePerTickWithTheTextsOfEachPass()
    {
        Fixture f;
        f.add({f.file("a.txt", "alpha"), f.file("b.txt", "bravo"), f.file("c.txt", "charlie")});
        f.pump.setDestination(f.dst);
        QCOMPARE(f.texts(), (QStringList{{}, {}, "hint"}));

        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "3", "copying a.txt"}));
        QCOMPARE(f.queue.count(), 2);
        QCOMPARE(f.tickAndFinish(), (QStringList{"1", "2", "copying b.txt"}));
        QCOMPARE(f.tickAndFinish(), (QStringList{"2", "1", "copying c.txt"}));
        // The copying text stays until a later pass replaces it.
        QCOMPARE(f.activity(), QStringLiteral("copying c.txt"));
        QCOMPARE(f.tickAndFinish(), (QStringList{"3", "0", "advert"}));

        QCOMPARE(f.pump.copiedCount(), 3);
        QCOMPARE(listing(f.dst), (QList<QByteArray>{"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(read(join(f.dst, "c.txt")), QByteArray("charlie"));
    }

    void idleTextsDependOnWhetherAnythingWasCopied()
    {
        Fixture f;
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"0", "0", "hint"}));
        // Files wait for a destination: say what is missing.
        f.add({f.file("a", "1")});
        f.pump.tick();
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"0", "1", "no destination"}));
        QVERIFY(!f.pump.isCopying());

        f.pump.setDestination(f.dst);
        f.tickAndFinish();
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"1", "0", "advert"}));
        f.add({f.file("b", "2")});
        f.pump.setDestination({});
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"1", "1", "no destination"}));
    }

    void filesWaitUntilTheDestinationIsThere()
    {
        // How each kind of unusable destination is worded is the window's test.
        Fixture f;
        f.add({f.file("a", "1")});
        const QByteArray later = join(f.dst, "later");
        f.pump.setDestination(later);
        QCOMPARE(f.tickAndFinish(),
                 (QStringList{"0", "1", waitingFor(CopyReason::DestinationMissing)}));
        QVERIFY(!f.pump.isCopying());
        QVERIFY(!f.pump.destinationIsFolder());

        QVERIFY(makeFolder(later));
        f.tickAndFinish();
        QCOMPARE(read(join(later, "a")), QByteArray("1"));
        QCOMPARE(f.queue.count(), 0);
    }

    void aDestinationThatDoesNotAnswerIsSaidSoAndFilesWait()
    {
        Fixture f;
        f.add({f.file("a", "1")});
        // A stat that hangs, as on a share whose server is gone.
        QSemaphore answer;
        const auto unblock = qScopeGuard([&] { answer.release(100); });
        f.pump.setDestinationInspector([&answer](const QByteArray &folder) {
            answer.acquire();
            return DestinationProbe::inspect(folder);
        });
        // Within the stall time nothing is said about the destination.
        f.pump.setStallMs(60000);
        f.pump.setDestination(f.dst);
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"0", "1", "hint"}));
        // Past it, a tick says so; each returns at once: the look runs elsewhere.
        f.pump.setStallMs(100);
        QTRY_COMPARE(f.tickAndSay(),
                     (QStringList{"0", "1", waitingFor(CopyReason::DestinationNotResponding)}));
        QCOMPARE(f.queue.state(0), CopyQueue::State::Waiting);
        QVERIFY(!f.pump.isSettled());

        // The server answers again: the copy goes.
        answer.release(10);
        QSignalSpy finished(&f.pump, &CopyPump::copyFinished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(read(join(f.dst, "a")), QByteArray("1"));
    }

    void aDestinationOnAnotherFileSystemThanConfirmedIsNotUsed()
    {
#ifdef Q_OS_WIN
        QSKIP("mounts a tmpfs (Linux)");
#else
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        Fixture f;
        const QByteArray share = join(f.dst, "share");
        ::mkdir(share.constData(), 0755);
        if (::mount("tolvane-test", share.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("cannot mount a tmpfs here");
        auto unmount = qScopeGuard([&] { ::umount2(share.constData(), MNT_DETACH); });
        f.add({f.file("a", "1")});
        f.pump.setDestination(share);
        f.tickAndFinish();
        QCOMPARE(listing(share), QList<QByteArray>{"a"});

        // The share goes away: the same path is now the folder beneath it.
        QCOMPARE(::umount2(share.constData(), MNT_DETACH), 0);
        unmount.dismiss();
        f.add({f.file("b", "2")});
        QCOMPARE(f.tickAndFinish(),
                 (QStringList{"1", "1", waitingFor(CopyReason::DestinationUnavailable)}));
        f.tickAndFinish();
        QCOMPARE(f.queue.state(0), CopyQueue::State::Waiting);
        QCOMPARE(listing(share), QList<QByteArray>{});

        // Choosing the same folder again takes it where it now is.
        f.pump.setDestination(share);
        f.tickAndFinish();
        f.tickAndFinish();
        QCOMPARE(listing(share), QList<QByteArray>{"b"});
        QCOMPARE(f.queue.count(), 0);
#endif
    }

    void aFolderThatRefusesFilesHoldsThemAllAndTheyGoOnWhenItTakesThemAgain()
    {
#ifdef Q_OS_WIN
        QSKIP("a read-only mount or POSIX modes (Linux)");
#else
        Fixture f;
        // Root writes through modes, so root gets a read-only mount instead.
        const bool root = ::geteuid() == 0;
        const QByteArray folder = join(f.dst, "refusing");
        QVERIFY(makeFolder(folder));
        if (root && ::mount("tmpfs", folder.constData(), "tmpfs", MS_RDONLY, "size=1m") != 0)
            QSKIP("cannot mount a tmpfs here");
        const auto unmount = qScopeGuard([&] {
            if (root)
                ::umount2(folder.constData(), MNT_DETACH);
        });
        if (!root)
            QCOMPARE(::chmod(folder.constData(), 0555), 0);
        const CopyReason why =
            root ? CopyReason::DestinationReadOnly : CopyReason::DestinationDenied;
        QList<QByteArray> files;
        for (int i = 0; i < 20; ++i)
            files << f.file("f" + QByteArray::number(i), QByteArray::number(i));
        f.add(files);
        f.pump.setDestination(folder);

        // The first copy finds the folder at fault: every file waits, none fails.
        QTRY_COMPARE_WITH_TIMEOUT(f.tickAndSay(), (QStringList{"0", "20", waitingFor(why)}), 30000);
        for (int i = 0; i < 15; ++i)
            f.tickAndFinish();
        QCOMPARE(f.queue.failedCount(), 0);
        QCOMPARE(f.texts(), (QStringList{"0", "20", waitingFor(why)}));

        // It takes files again: they go on by themselves.
        if (root)
            QCOMPARE(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT, "size=1m"), 0);
        else
            QCOMPARE(::chmod(folder.constData(), 0755), 0);
        QTRY_VERIFY_WITH_TIMEOUT((f.tickAndFinish(), f.pump.copiedCount() == 20), 60000);
        QCOMPARE(read(join(folder, "f19")), QByteArray("19"));
        QCOMPARE(f.queue.failedCount(), 0);
#endif
    }

    // What another user can do between the drop (or the choice of the folder)
    // and the copy: the file copied is the one dropped, into the folder chosen.
    void aFileOrFolderSwappedSinceItWasChosenIsNotUsed()
    {
        Fixture f;
        const QByteArray secret = f.box.path("private.txt");
        QVERIFY(write(secret, "secret", 0600));
        const QByteArray chosen = join(f.dst, "chosen");
        const QByteArray elsewhere = f.box.path("elsewhere");
        QVERIFY(makeFolder(chosen));
        QVERIFY(makeFolder(elsewhere));
        f.pump.setDestination(chosen);
        f.add({f.file("a", "1")});
        f.tickAndFinish();
        QCOMPARE(listing(chosen), QList<QByteArray>{"a"});

        // The dropped file becomes a private one before its turn.
        const QByteArray report = f.file("report.txt", "public");
        f.add({report});
        QVERIFY(removeFile(report));
        QVERIFY(standIn(secret, report));
        f.tickAndFinish();
        QCOMPARE(f.activity(), QStringLiteral("failed report.txt"));
        QCOMPARE(f.queue.reason(0), CopyReason::SourceReplaced);
        QCOMPARE(listing(chosen), QList<QByteArray>{"a"});
        f.pump.removeRows({0});

        // The chosen folder is renamed and another put in its place.
        QVERIFY(renamePath(chosen, chosen + ".old"));
        QVERIFY(standIn(elsewhere, chosen));
        f.add({f.file("b", "2")});
        QCOMPARE(f.tickAndFinish(),
                 (QStringList{"1", "1", waitingFor(CopyReason::DestinationReplaced)}));
        f.tickAndFinish();
        QCOMPARE(f.queue.state(0), CopyQueue::State::Waiting);
        QCOMPARE(listing(chosen), QList<QByteArray>{});

        // The user confirms the path as it now is: the files go there.
        f.pump.setDestination(chosen);
        f.tickAndFinish();
        f.tickAndFinish();
        QCOMPARE(listing(chosen), QList<QByteArray>{"b"});
        QCOMPARE(f.queue.count(), 0);
    }

    void aFailedCopyIsMarkedPassedOverAndCanBeRetried()
    {
        Fixture f;
        const QByteArray gone = f.file("gone", "will vanish");
        f.add({gone, f.file("next", "second")});
        removeFile(gone);
        f.pump.setDestination(f.dst);
        QSignalSpy finished(&f.pump, &CopyPump::copyFinished);

        f.tickAndFinish();
        QCOMPARE(finished.takeFirst().at(0).toBool(), false);
        QCOMPARE(f.activity(), QStringLiteral("failed gone"));
        QCOMPARE(f.queue.count(), 2);
        QCOMPARE(f.queue.state(0), CopyQueue::State::Failed);
        QCOMPARE(f.queue.reason(0), CopyReason::SourceMissing);
        QCOMPARE(f.queue.errorCode(0), ENOENT);

        // The failure is not counted and the next entry goes on.
        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "1", "copying next"}));
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"1", "0", "advert"}));
        QVERIFY(!f.pump.isCopying());

        // Another file at the path now: a retry is the user asking for the
        // file as it is now, but never for a link nor another owner's file.
#ifndef Q_OS_WIN
        QVERIFY(::symlink(f.file("elsewhere", "not dropped").constData(), gone.constData()) == 0);
        QCOMPARE(f.queue.retry({0}), 1);
        QCOMPARE(f.tickAndFinish(), (QStringList{"1", "1", "copying gone"}));
        QCOMPARE(f.queue.reason(0), CopyReason::SourceReplaced);
        removeFile(gone);
        if (::geteuid() == 0) {
            write(gone, "another user's");
            QVERIFY(::chown(gone.constData(), 65534, 65534) == 0);
            QCOMPARE(f.queue.retry({0}), 1);
            f.tickAndFinish();
            QCOMPARE(f.queue.reason(0), CopyReason::SourceReplaced);
            removeFile(gone);
        }
        QVERIFY(!exists(join(f.dst, "gone")));
#endif
        // The user's own file saved anew (an editor's save: another inode) is taken.
        write(gone, "is back");
        QCOMPARE(f.queue.retry({0}), 1);
        QCOMPARE(f.tickAndFinish(), (QStringList{"1", "1", "copying gone"}));
        QCOMPARE(read(join(f.dst, "gone")), QByteArray("is back"));
        QCOMPARE(f.queue.count(), 0);
    }

    void aSourceSavedAnewAfterTheDropIsRefusedUntilRetried()
    {
        Fixture f;
        const QByteArray doc = f.file("doc", "first");
        f.add({doc});
        // Saved by rename, as editors do: same path and owner, another inode.
        const QByteArray saved = f.file("doc.new", "second");
        QVERIFY(removeFile(doc));
        QVERIFY(QFile::rename(QFile::decodeName(saved), QFile::decodeName(doc)));
        f.pump.setDestination(f.dst);
        f.tickAndFinish();
        QCOMPARE(f.queue.reason(0), CopyReason::SourceReplaced);
        QVERIFY(!exists(join(f.dst, "doc")));
        QCOMPARE(f.queue.retry({0}), 1);
        f.tickAndFinish();
        QCOMPARE(f.queue.count(), 0);
        QCOMPARE(read(join(f.dst, "doc")), QByteArray("second"));
    }

    void aFailureStaysShownUntilTheNextCopy()
    {
        Fixture f;
        const QByteArray gone = f.file("gone", "x");
        f.add({gone});
        removeFile(gone);
        f.pump.setDestination(f.dst);
        f.tickAndFinish();
        f.pump.tick();
        f.pump.tick();
        QCOMPARE(f.activity(), QStringLiteral("failed gone"));
        f.add({f.file("b", "y")});
        f.pump.tick();
        f.pump.waitForCheck();
        QCOMPARE(f.activity(), QStringLiteral("copying b"));
    }

    void theSameFileIsRefusedAndLeftAlone()
    {
        Fixture f;
        const QByteArray inDestination = join(f.dst, "self.txt");
        write(inDestination, "original");
        const QByteArray hardLinkSameName = join(f.src, "self.txt");
        QVERIFY(hardLink(inDestination, hardLinkSameName));
        f.add({inDestination, hardLinkSameName});
        f.pump.setDestination(f.dst);

        f.tickAndFinish();
        f.tickAndFinish();
        QCOMPARE(f.queue.failedCount(), 2);
        QCOMPARE(f.queue.reason(0), CopyReason::SameFile);
        QCOMPARE(f.queue.reason(1), CopyReason::SameFile);
        QCOMPARE(read(inDestination), QByteArray("original"));
        QCOMPARE(listing(f.dst), QList<QByteArray>{"self.txt"});
        QCOMPARE(f.pump.copiedCount(), 0);
    }

    void aFileDroppedTwiceIsCopiedTwiceAndReplacesTheTarget()
    {
        Fixture f;
        const QByteArray a = f.file("a", "new content");
        write(join(f.dst, "a"), "old content that is longer");
        f.add({a, a});
        f.pump.setDestination(f.dst);
        f.tickAndFinish();
        QCOMPARE(read(join(f.dst, "a")), QByteArray("new content"));
        f.tickAndFinish();
        f.pump.tick();
        QCOMPARE(f.pump.copiedCount(), 2);
        QCOMPARE(f.texts(), (QStringList{"2", "0", "advert"}));
        QCOMPARE(listing(f.dst), QList<QByteArray>{"a"});
    }

    void noSecondCopyStartsWhileOneRuns()
    {
        Fixture f;
        f.add({f.file("a", pattern(1 << 20)), f.file("b", "b"), f.file("c", "c")});
        f.pump.setDestination(f.dst);
        QSignalSpy finished(&f.pump, &CopyPump::copyFinished);

        // No event is processed between these ticks, so the first copy is
        // still in progress for the pump whatever the worker is doing.
        f.pump.tick();
        f.pump.waitForCheck();
        for (int i = 0; i < 5; ++i)
            f.pump.tick();
        QCOMPARE(f.queue.state(0), CopyQueue::State::Copying);
        QCOMPARE(f.queue.state(1), CopyQueue::State::Waiting);
        QCOMPARE(f.queue.state(2), CopyQueue::State::Waiting);
        QCOMPARE(f.activity(), QStringLiteral("copying a"));
        QCOMPARE(f.texts().at(1), "3");

        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(f.queue.count(), 2);
        QCOMPARE(read(join(f.dst, "a")), pattern(1 << 20));
    }

    void removingTheEntryBeingCopiedStopsItsCopyAndThePumpMovesOn()
    {
        Fixture f;
        // The first copy's worker is held once both ends are open, before it
        // writes anything, until the test lets it go on.
        QSemaphore held;
        QSemaphore goOn;
        std::atomic<int> copies = 0;
        FileCopy::Options options;
        options.capacity = [&](int) {
            if (copies++ == 0) {
                held.release();
                goOn.acquire();
            }
            return FileCopy::Capacity{};
        };
        f.pump.setCopyOptions(options);
        const auto letGo = qScopeGuard([&] { goOn.release(); });
        write(join(f.dst, "big"), "old");
        f.add({f.file("big", pattern(1 << 20)), f.file("next", "n")});
        f.pump.setDestination(f.dst);
        f.pump.tick();
        f.pump.waitForCheck();
        QVERIFY(held.tryAcquire(1, 30000));
        QVERIFY(f.pump.isCopying());
        f.pump.removeRows({0});
        QVERIFY(!f.pump.isCopying());
        QCOMPARE(f.queue.count(), 1);
        goOn.release(); // the stopped copy goes on from where it was held

        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "1", "copying next"}));
        // The window ticks until the stopped worker has returned.
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.isSettled()), 30000);
        QCOMPARE(read(join(f.dst, "big")), QByteArray("old"));
        QCOMPARE(listing(f.dst), (QList<QByteArray>{"big", "next"}));
    }

    void aCopyBlockedInAReadCanBeStopped()
    {
#ifdef Q_OS_WIN
        QSKIP("blocks the copy in a pipe read (POSIX)");
#else
        Fixture f;
        BlockingPipe source;
        f.pump.setCopyOptions(source.stallAfterFirstChunk(true));
        f.add({f.file("big", pattern(1 << 20)), f.file("next", "n")});
        f.pump.setDestination(f.dst);
        f.pump.tick();
        f.pump.waitForCheck();
        QVERIFY(f.pump.isCopying());
        QTRY_COMPARE(f.queue.state(0), CopyQueue::State::Copying);

        f.pump.removeRows({0});
        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "1", "copying next"}));
        // The window ticks until the worker, interrupted in its read, has returned.
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.isSettled()), 30000);
        QCOMPARE(listing(f.dst), QList<QByteArray>{"next"});
#endif
    }

    void aCopyStuckOnTheDestinationMakesFilesWaitAndGoesOn()
    {
#ifdef Q_OS_WIN
        QSKIP("blocks the copy in a pipe read (POSIX)");
#else
        Fixture f;
        // The copy waits on the destination (asked what it can take) until released.
        BlockingPipe destination;
        std::atomic<bool> once = true;
        FileCopy::Options options;
        options.capacity = [&](int) {
            if (once.exchange(false))
                destination.block();
            return FileCopy::Capacity{};
        };
        f.pump.setCopyOptions(options);
        f.pump.setStallMs(200);
        f.add({f.file("a", "1"), f.file("b", "2")});
        f.pump.setDestination(f.dst);
        f.pump.tick();
        f.pump.waitForCheck();
        QVERIFY(f.pump.isCopying());
        QTRY_COMPARE_WITH_TIMEOUT(f.tickAndSay().at(2),
                                  waitingFor(CopyReason::DestinationNotResponding), 30000);
        // Not set aside: a destination that hangs holds every file alike.
        QCOMPARE(f.pump.setAsideCount(), 0);
        QCOMPARE(f.queue.state(0), CopyQueue::State::Copying);
        QCOMPARE(f.queue.failedCount(), 0);

        destination.release();
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.copiedCount() == 2), 30000);
        QCOMPARE(read(join(f.dst, "a")), QByteArray("1"));
        QCOMPARE(read(join(f.dst, "b")), QByteArray("2"));
#endif
    }

    void removingAndClearingEntriesBringsThePanelsUpToDate()
    {
        Fixture f;
        const QByteArray gone = f.file("gone", "x");
        f.add({gone, f.file("a", "1"), f.file("b", "2")});
        removeFile(gone);
        f.pump.setDestination(f.dst);
        f.tickAndFinish(); // gone fails
        QCOMPARE(f.queue.failedCount(), 1);
        f.pump.removeRows({1, 2}); // both waiting
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"0", "0", "failed gone"}));
        f.queue.removeFailed();
        QCOMPARE(f.queue.count(), 0);
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"0", "0", "hint"}));
    }

    void manyEntriesAreRetriedAndRemovedInRanges()
    {
        Fixture f;
        QList<QByteArray> files;
        for (int i = 0; i < 300; ++i)
            files << f.file(QByteArray::number(i), "x");
        f.add(files);
        for (int row = 0; row < 300; row += 2)
            f.queue.setFailed(row, CopyReason::DestinationFull);
        QSignalSpy changed(&f.queue, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&f.queue, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&f.queue, &QAbstractItemModel::modelReset);
        QCOMPARE(f.queue.retry({0, 1, 2, 298}), 3);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.queue.failedCount(), 147);

        f.queue.removeRows({10, 11, 12, 13, 20, 21});
        QCOMPARE(removed.count(), 2);
        QCOMPARE(f.queue.count(), 294);
        f.queue.removeFailed(); // 144 scattered rows: one reset
        QCOMPARE(reset.count(), 1);
        QCOMPARE(f.queue.count(), 150);
        QCOMPARE(f.queue.failedCount(), 0);
        QCOMPARE(f.queue.path(0), files.at(0));
        QCOMPARE(f.queue.path(149), files.at(299));
        QCOMPARE(f.queue.rowOf(f.queue.id(100)), 100);
    }

    void anInjectedWriteFailureLeavesTheOldTargetIntact()
    {
#ifdef Q_OS_WIN
        QSKIP("injects the failure with a file size limit (POSIX); the engine tests fill a small "
              "drive");
#else
        Fixture f;
        const QByteArray big = f.file("big.bin", pattern(3 << 20, 7));
        const QByteArray oldTarget = pattern(1000, 3);
        write(join(f.dst, "big.bin"), oldTarget);
        f.add({big});
        f.pump.setDestination(f.dst);

        {
            // Files may not grow past 1 MiB while the copy runs.
            const FileSizeLimit limit(1 << 20);
            QVERIFY(limit.active());
            f.tickAndFinish();
        }

        QCOMPARE(f.queue.state(0), CopyQueue::State::Failed);
        QCOMPARE(f.queue.reason(0), CopyReason::FileTooLarge);
        QCOMPARE(f.pump.copiedCount(), 0);
        QCOMPARE(read(join(f.dst, "big.bin")), oldTarget);
        QCOMPARE(listing(f.dst), QList<QByteArray>{"big.bin"});
        QCOMPARE(read(big), pattern(3 << 20, 7));
#endif
    }

    void dropsEnterAtOnceAndAHungLookHoldsOnlyItsOwnEntries()
    {
        QSemaphore answer; // outlives the fixture's workers
        Fixture f;
        const QByteArray hung = f.file("hung", "h");
        f.queue.setChecker([&answer, hung](const QByteArray &path, FileIdentity *identity) {
            if (path == hung)
                answer.acquire(); // a stat that hangs, as on a share whose server stopped
            return regularFileIdentity(path, identity);
        });
        f.queue.setLateCheckMs(100);
        const auto release = qScopeGuard([&answer] { answer.release(100); });
        const QByteArray later = f.file("later", "l");
        f.queue.appendFiles({hung});
        f.queue.appendFiles({later, f.src});

        // Both drops are in the list at once, in drop order, being checked, and counted.
        QCOMPARE(f.queue.count(), 3);
        QCOMPARE(f.queue.path(0), hung);
        QCOMPARE(f.queue.path(1), later);
        QCOMPARE(f.queue.state(0), CopyQueue::State::Checking);
        QCOMPARE(f.queue.pendingCount(), 3);
        // The later drop is looked at while the first hangs: the folder leaves, the file is copied.
        QTRY_COMPARE(f.queue.count(), 2);
        QCOMPARE(f.queue.state(1), CopyQueue::State::Waiting);
        f.pump.setDestination(f.dst);
        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "2", "copying later"}));
        QCOMPARE(read(join(f.dst, "later")), QByteArray("l"));

        // The hung look is said to be late in its entry, which can be removed.
        QTRY_COMPARE(f.queue.reason(0), CopyReason::SourceNotResponding);
        QCOMPARE(f.queue.state(0), CopyQueue::State::Checking);
        f.pump.removeRows({0});
        QCOMPARE(f.queue.count(), 0);
        QVERIFY(!f.queue.isTakingIn());
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"1", "0", "advert"}));
    }

    void aLargeDropIsLookedAtInPartsSideBySideThatEnterInDropOrder()
    {
        QSemaphore firstPart; // outlives the fixture's workers
        Fixture f;
        const int count = 2 * CopyQueue::LookPartMin;
        QList<QByteArray> paths;
        for (int i = 0; i < count; ++i)
            paths << join(f.src, "f" + QByteArray::number(i));
        f.queue.setChecker(
            [&firstPart, first = paths.first()](const QByteArray &path, FileIdentity *identity) {
                if (path == first)
                    firstPart.acquire(); // the first part's look waits on its first file
                identity->device = 1;
                identity->inode = qHash(path) | 1;
                return true;
            });
        const auto release = qScopeGuard([&firstPart] { firstPart.release(); });
        f.queue.appendFiles(paths);

        // The second part is looked at while the first waits...
        QTRY_COMPARE(f.queue.looksUnanswered(), 1);
        QCoreApplication::processEvents(); // its answer taken, as far as it may be
        // ...and enters the queue only after the first, so the copy keeps the drop's order.
        QCOMPARE(f.queue.firstWaiting(), -1);
        QCOMPARE(f.queue.state(count - 1), CopyQueue::State::Checking);
        firstPart.release();
        QTRY_VERIFY(!f.queue.isTakingIn());
        QCOMPARE(f.queue.count(), count);
        for (int row = 0; row < count; ++row)
            QCOMPARE(f.queue.state(row), CopyQueue::State::Waiting);
        QCOMPARE(f.queue.path(count - 1), paths.last());
    }

    void aCopyWhoseSourceDoesNotAnswerIsSetAsideGoesOnAndTheQueueGoesOn()
    {
#ifdef Q_OS_WIN
        QSKIP("blocks the copy in a pipe read and needs a second file system (Linux)");
#else
        Fixture f;
        // Another file system for a file that lies elsewhere.
        QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tolvane-pump-XXXXXX"));
        struct stat a = {}, b = {};
        if (!elsewhere.isValid() || ::stat(f.src.constData(), &a) != 0 ||
            ::stat(QFile::encodeName(elsewhere.path()).constData(), &b) != 0 ||
            a.st_dev == b.st_dev)
            QSKIP("no second file system at /dev/shm");
        const QByteArray other = QFile::encodeName(elsewhere.path()) + "/other";
        QVERIFY(write(other, "o"));

        // The source of the first copy stops answering after its first chunk.
        BlockingPipe source;
        f.pump.setCopyOptions(source.stallAfterFirstChunk(true));
        f.pump.setStallMs(200);
        const QByteArray big = pattern(3 << 20, 5);
        f.add({f.file("big", big), f.file("sibling", "s"), other});
        f.pump.setDestination(f.dst);
        f.pump.tick();
        f.pump.waitForCheck();
        QVERIFY(f.pump.isCopying());

        // Set aside, not failed: the row waits for its source and the copy keeps its place.
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.setAsideCount() == 1), 30000);
        QCOMPARE(f.queue.state(0), CopyQueue::State::Copying);
        QCOMPARE(f.queue.reason(0), CopyReason::SourceNotResponding);
        QCOMPARE(f.queue.failedCount(), 0);
        // The file elsewhere goes on; the one beside the hung source waits.
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.copiedCount() == 1), 30000);
        QCOMPARE(read(join(f.dst, "other")), QByteArray("o"));
        QCOMPARE(f.queue.state(1), CopyQueue::State::Waiting);
        for (int i = 0; i < 5; ++i)
            f.pump.tick();
        QCOMPARE(f.queue.state(1), CopyQueue::State::Waiting);
        QCOMPARE(f.activity(), waitingFor(CopyReason::SourceNotResponding));
        QCOMPARE(f.texts().at(1), "2");
        QVERIFY(!f.pump.isSettled()); // the clock keeps watching the set-aside copy

        // The source answers: the copy goes on from where it was and counts.
        source.release();
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.copiedCount() == 3), 30000);
        QCOMPARE(read(join(f.dst, "big")), big);
        QCOMPARE(read(join(f.dst, "sibling")), QByteArray("s"));
        QCOMPARE(f.queue.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.isSettled()), 30000);
        QCOMPARE(f.texts(), (QStringList{"3", "0", "advert"}));
#endif
    }

    void aSetAsideCopyRemovedFromTheListIsStoppedAndLeavesNothing()
    {
#ifdef Q_OS_WIN
        QSKIP("blocks the copy in a pipe read (POSIX)");
#else
        Fixture f;
        BlockingPipe source;
        f.pump.setCopyOptions(source.stallAfterFirstChunk(false));
        f.pump.setStallMs(200);
        write(join(f.dst, "big"), "old");
        f.add({f.file("big", pattern(1 << 20))});
        f.pump.setDestination(f.dst);
        f.pump.tick();
        f.pump.waitForCheck();
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.setAsideCount() == 1), 30000);

        f.pump.removeRows({0});
        QCOMPARE(f.queue.count(), 0);
        // Interrupted in its read, the worker returns and removes its temporary file.
        QTRY_VERIFY_WITH_TIMEOUT((f.pump.tick(), f.pump.isSettled()), 30000);
        QCOMPARE(f.pump.setAsideCount(), 0);
        QCOMPARE(f.pump.copiedCount(), 0);
        QCOMPARE(listing(f.dst), QList<QByteArray>{"big"});
        QCOMPARE(read(join(f.dst, "big")), QByteArray("old"));
#endif
    }

    void hangsOnOneMountLeaveThreadsForAHealthyDestination()
    {
#ifdef Q_OS_WIN
        QSKIP("stands /proc in for a hung mount (Linux)");
#else
        // Stands for a mount whose file system stopped answering; the seams
        // below hang instead of touching it.
        const QByteArray hung = "/proc/tolvane-hung";
        QSemaphore answer;
        Fixture f;
        const QByteArray hungMount = f.workers.mountOf(hung);
        if (hungMount.isEmpty() || hungMount == f.workers.mountOf(f.dst))
            QSKIP("/proc is not a mount of its own here");
        const auto hangs = [&answer, hung](const QByteArray &path) {
            if (path.startsWith(hung))
                answer.acquire();
        };
        f.pump.setDestinationInspector([hangs](const QByteArray &folder) {
            hangs(folder);
            return DestinationProbe::inspect(folder);
        });
        f.queue.setChecker([hangs](const QByteArray &path, FileIdentity *identity) {
            hangs(path);
            return regularFileIdentity(path, identity);
        });
        const auto release = qScopeGuard([&answer] { answer.release(1000); });

        // Ten looks at the hung destination and ten drops from it.
        for (int i = 0; i < 10; ++i) {
            f.pump.setDestination(hung + '/' + QByteArray::number(i));
            f.pump.tick();
            f.queue.appendFiles({hung + "/dropped" + QByteArray::number(i)});
        }
        QTRY_COMPARE(f.pump.workers()->runningOn(hungMount), WorkerPool::PerMount);

        // A healthy destination still copies.
        f.queue.appendFiles({f.file("a", "1")});
        f.pump.setDestination(f.dst);
        QTRY_COMPARE(f.queue.state(10), CopyQueue::State::Waiting);
        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "11", "copying a"}));
        QCOMPARE(read(join(f.dst, "a")), QByteArray("1"));
        QCOMPARE(f.pump.workers()->runningOn(hungMount), WorkerPool::PerMount);
#endif
    }

    void timesModeAndExactNameAreKept()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX modes and nanosecond times; the engine tests cover Windows");
#else
        Fixture f;
        const QByteArray gbkName("\xc4\xe3\xba\xc3.txt"); // "你好" in GBK: not UTF-8
        const QByteArray source = f.file(gbkName, "gbk");
        ::chmod(source.constData(), 0640);
        const timespec times[2] = {{1000, 1}, {86400 * 365 + 17, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, source.constData(), times, 0), 0);
        f.add({source});
        QCOMPARE(f.queue.count(), 1);
        QCOMPARE(f.queue.data(f.queue.index(0), Qt::DisplayRole).toString().right(6),
                 QStringLiteral("你好.txt"));
        f.pump.setDestination(f.dst);
        QCOMPARE(f.tickAndFinish().at(2), QStringLiteral("copying 你好.txt"));

        QCOMPARE(listing(f.dst), QList<QByteArray>{gbkName});
        struct stat st
        {
        };
        QCOMPARE(::stat(join(f.dst, gbkName).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(st.st_mtim.tv_nsec, times[1].tv_nsec);
#endif
    }
};

QTEST_GUILESS_MAIN(PumpTest)
#include "tst_pump.moc"
