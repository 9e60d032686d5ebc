// The queue and the pump against real mounts that are slow, stop answering
// or renumber their files: an sshfs share whose sftp session is stopped, one
// behind a link of 100 KiB/s, and an exFAT stick whose FUSE daemon is
// stopped. The mounts and the processes to stop come from
// tests/fs/run_hang_tests.sh (TOLVANE_HANG_*); each case stops and resumes
// them itself, and is skipped when its mount is missing.

#include "TestFiles.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

QByteArray env(const char *name)
{
    return qgetenv(QByteArray("TOLVANE_HANG_") + name);
}

// Stops a process until the guard goes; a stopped server would otherwise
// hold the test's threads, and its end, for good.
auto stopped(pid_t pid)
{
    ::kill(pid, SIGSTOP);
    return qScopeGuard([pid] { ::kill(pid, SIGCONT); });
}

quint64 inodeOf(const QByteArray &path)
{
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Makes the kernel forget the entries nothing holds: FUSE drivers that make
// up numbers give new ones when they meet the files again.
bool forgetCachedEntries()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, "2", 1) == 1;
    ::close(fd);
    return done;
}

} // namespace

class HangTest : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        Sandbox box;
        QByteArray dst = box.path("dst");
        WorkerPool workers;
        CopyQueue queue{&workers};
        CopyPump pump{&queue, &workers};
        Fixture() { ::mkdir(dst.constData(), 0755); }
        void tickUntil(const std::function<bool()> &done, int ms)
        {
            QTRY_VERIFY_WITH_TIMEOUT((pump.tick(), done()), ms);
        }
    };

private slots:
    void aDropFromAStoppedShareHoldsOnlyItsOwnEntries()
    {
        const QByteArray share = env("SHARE"), backing = env("SHARE_BACKING");
        if (share.isEmpty())
            QSKIP("no sshfs share");
        // Written on the server's side: the share has no cached answer for it.
        QVERIFY(write(join(backing, "late.bin"), "late"));
        Fixture f;
        const QByteArray local = f.box.path("local.bin");
        QVERIFY(write(local, "local"));
        {
            const auto session = stopped(pid_t(env("SFTP_PID").toInt()));
            f.queue.setLateCheckMs(500);
            f.queue.appendFiles({join(share, "late.bin")});
            f.queue.appendFiles({local});
            QCOMPARE(f.queue.count(), 2);
            f.pump.setDestination(f.dst);
            f.tickUntil([&] { return f.pump.copiedCount() == 1; }, 10000);
            QCOMPARE(read(join(f.dst, "local.bin")), QByteArray("local"));
            QCOMPARE(f.queue.count(), 1);
            QTRY_COMPARE(f.queue.reason(0), CopyReason::SourceNotResponding);
            QCOMPARE(f.queue.state(0), CopyQueue::State::Checking);
            f.pump.removeRows({0});
            f.pump.tick();
            QCOMPARE(f.pump.status().remaining, 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.queue.isTakingIn(), 30000);
    }

    void aShareReachedThroughALinkHoldsOnlyItsOwnEntries()
    {
        const QByteArray share = env("SHARE"), backing = env("SHARE_BACKING");
        if (share.isEmpty())
            QSKIP("no sshfs share");
        QVERIFY(write(join(backing, "linked.bin"), "late"));
        Fixture f;
        // The share as a user keeps it at hand: a link on the local disk.
        const QByteArray link = f.box.path("nas");
        QCOMPARE(::symlink(share.constData(), link.constData()), 0);
        const QByteArray localMount = f.workers.mountOf(f.box.root());
        const QByteArray shareMount = f.workers.mountOf(share);
        QVERIFY(localMount != shareMount);
        QList<QByteArray> locals;
        {
            const auto session = stopped(pid_t(env("SFTP_PID").toInt()));
            // More drops than the share has places, each with a local file.
            for (int i = 0; i <= WorkerPool::PerMount; ++i) {
                locals << f.box.path("local" + QByteArray::number(i));
                QVERIFY(write(locals.last(), "local"));
                f.queue.appendFiles({join(link, "linked.bin"), locals.last()});
            }
            QTRY_COMPARE_WITH_TIMEOUT(f.workers.runningOn(shareMount), WorkerPool::PerMount, 10000);
            for (int row = 0; row < f.queue.count(); ++row) {
                const bool local = locals.contains(f.queue.path(row));
                QTRY_COMPARE(f.queue.state(row),
                             local ? CopyQueue::State::Waiting : CopyQueue::State::Checking);
                if (local)
                    QCOMPARE(f.queue.mount(row), localMount);
            }
            // A look hands back its place just after its answer: wait for it.
            QTRY_COMPARE(f.workers.runningOn(localMount), 0);
            f.pump.setDestination(f.dst);
            f.tickUntil([&] { return f.pump.copiedCount() == 1; }, 10000);
            QCOMPARE(read(join(f.dst, "local0")), QByteArray("local"));
        }
        // Answered, the share's entries count on the share, not on the link's disk.
        QTRY_VERIFY_WITH_TIMEOUT(!f.queue.isTakingIn(), 30000);
        int onShare = 0;
        for (int row = 0; row < f.queue.count(); ++row) {
            if (f.queue.path(row) == join(link, "linked.bin")) {
                QCOMPARE(f.queue.mount(row), shareMount);
                ++onShare;
            }
        }
        QCOMPARE(onShare, WorkerPool::PerMount + 1);
        f.pump.stop();
    }

    void aCopyStuckOnItsSourceIsSetAsideAndTheQueueGoesOn()
    {
        const QByteArray share = env("SHARE"), backing = env("SHARE_BACKING");
        if (share.isEmpty())
            QSKIP("no sshfs share");
        // Sparse on the server, read in full through the share: a long copy.
        QVERIFY(write(join(backing, "big.bin"), ""));
        QCOMPARE(::truncate(join(backing, "big.bin").constData(), qint64(1) << 30), 0);
        Fixture f;
        const QByteArray local = f.box.path("local.bin");
        QVERIFY(write(local, "local"));
        f.queue.appendFiles({join(share, "big.bin"), local});
        f.queue.waitForIntake();
        f.pump.setStallMs(1000);
        f.pump.setDestination(f.dst);
        f.tickUntil([&] { return f.pump.isCopying(); }, 10000);
        {
            const auto session = stopped(pid_t(env("SFTP_PID").toInt()));
            f.tickUntil([&] { return f.pump.setAsideCount() == 1; }, 20000);
            QCOMPARE(f.pump.status().reason, CopyReason::SourceNotResponding);
            // Waiting for its source, not failed.
            QCOMPARE(f.queue.state(0), CopyQueue::State::Copying);
            QCOMPARE(f.queue.reason(0), CopyReason::SourceNotResponding);
            f.tickUntil([&] { return f.pump.copiedCount() == 1; }, 10000);
            QCOMPARE(read(join(f.dst, "local.bin")), QByteArray("local"));
            f.pump.removeRows({0});
            QCOMPARE(f.queue.count(), 0);
        }
        f.tickUntil([&] { return f.pump.isSettled(); }, 30000);
        QVERIFY(!QFile::exists(QFile::decodeName(join(f.dst, "big.bin"))));
    }

    void aThinLinkCopiesAsItGoes()
    {
        const QByteArray thin = env("THIN"), backing = env("THIN_BACKING");
        if (thin.isEmpty())
            QSKIP("no share behind a thin link");
        // 2 MiB at 100 KiB/s: about 20 s on the wire.
        const QByteArray data = pattern(2 << 20, 9);
        QVERIFY(write(join(backing, "thin.bin"), data));
        Fixture f;
        // Even with a short stall time, a slow copy is never taken for a dead one.
        f.pump.setStallMs(3000);
        f.queue.appendFiles({join(thin, "thin.bin")});
        f.pump.setDestination(f.dst);
        QElapsedTimer clock;
        clock.start();
        int setAside = 0, failed = 0, percentShown = 0;
        f.tickUntil(
            [&] {
                setAside = qMax(setAside, f.pump.setAsideCount());
                failed = qMax(failed, f.queue.failedCount());
                percentShown = qMax(percentShown, f.pump.status().percent);
                return f.pump.copiedCount() == 1 || failed > 0;
            },
            120000);
        qInfo("2 MiB at 100 KiB/s copied in %.1f s (wire time 20.5 s)",
              double(clock.elapsed()) / 1000.0);
        QCOMPARE(failed, 0);
        QCOMPARE(setAside, 0);
        QVERIFY(percentShown > 50);
        QCOMPARE(read(join(f.dst, "thin.bin")), data);
    }

    void aSetAsideCopyGoesOnWhenItsSourceAnswersAgain()
    {
        const QByteArray thin = env("THIN"), backing = env("THIN_BACKING");
        if (thin.isEmpty())
            QSKIP("no share behind a thin link");
        const QByteArray data = pattern(1 << 20, 11);
        QVERIFY(write(join(backing, "paused.bin"), data));
        Fixture f;
        const QByteArray local = f.box.path("local.bin");
        QVERIFY(write(local, "local"));
        f.queue.appendFiles({join(thin, "paused.bin"), local});
        f.queue.waitForIntake();
        f.pump.setStallMs(1500);
        f.pump.setDestination(f.dst);
        f.tickUntil([&] { return f.pump.status().percent > 0; }, 30000);
        {
            const auto session = stopped(pid_t(env("THIN_SFTP_PID").toInt()));
            f.tickUntil([&] { return f.pump.setAsideCount() == 1; }, 20000);
            QCOMPARE(f.queue.state(0), CopyQueue::State::Copying);
            QCOMPARE(f.queue.reason(0), CopyReason::SourceNotResponding);
            f.tickUntil([&] { return f.pump.copiedCount() == 1; }, 10000);
            QCOMPARE(read(join(f.dst, "local.bin")), QByteArray("local"));
        }
        // The session goes on: so does the copy, from where it was, and it counts.
        f.tickUntil([&] { return f.pump.copiedCount() == 2 || f.queue.failedCount() > 0; }, 60000);
        QCOMPARE(f.queue.failedCount(), 0);
        QCOMPARE(read(join(f.dst, "paused.bin")), data);
        f.tickUntil([&] { return f.pump.isSettled(); }, 10000);
    }

    void twoHungSourcesLeaveAHealthyDestinationCopying()
    {
        const QByteArray share = env("SHARE"), thin = env("THIN");
        if (share.isEmpty() || thin.isEmpty())
            QSKIP("needs both shares");
        // Sparse on the server, read in full through the share: a long copy.
        const QByteArray big = join(env("SHARE_BACKING"), "long.bin");
        QVERIFY(write(big, ""));
        QCOMPARE(::truncate(big.constData(), qint64(1) << 30), 0);
        QVERIFY(write(join(env("THIN_BACKING"), "slow.bin"), pattern(1 << 20, 5)));
        Fixture f;
        const QByteArray local = f.box.path("local.bin");
        QVERIFY(write(local, "local"));
        f.queue.appendFiles({join(share, "long.bin"), join(thin, "slow.bin")});
        f.queue.waitForIntake();
        f.pump.setStallMs(1000);
        f.pump.setDestination(f.dst);
        {
            f.tickUntil([&] { return f.pump.status().percent > 0; }, 30000);
            const auto first = stopped(pid_t(env("SFTP_PID").toInt()));
            f.tickUntil([&] { return f.pump.setAsideCount() == 1 && f.pump.isCopying(); }, 30000);
            const auto second = stopped(pid_t(env("THIN_SFTP_PID").toInt()));
            f.tickUntil([&] { return f.pump.setAsideCount() == 2; }, 30000);
            // Dropped while both hang: looked at, copied, and the destination is not blamed.
            f.queue.appendFiles({local});
            bool blamed = false;
            f.tickUntil(
                [&] {
                    blamed =
                        blamed || f.pump.status().reason == CopyReason::DestinationNotResponding;
                    return f.pump.copiedCount() == 1;
                },
                20000);
            QVERIFY(!blamed);
            QCOMPARE(read(join(f.dst, "local.bin")), QByteArray("local"));
            QCOMPARE(f.queue.failedCount(), 0);
            f.pump.removeRows({0, 1});
        }
        f.tickUntil([&] { return f.pump.isSettled(); }, 60000);
        QCOMPARE(listing(f.dst), QList<QByteArray>{"local.bin"});
    }

    void aFolderAndAFileRenumberedByTheirDriverStillCopy_data()
    {
        QTest::addColumn<QByteArray>("mount");
        QTest::newRow("exFAT stick") << QByteArray("STICK");
        QTest::newRow("sshfs share") << QByteArray("SHARE");
    }

    void aFolderAndAFileRenumberedByTheirDriverStillCopy()
    {
        QFETCH(QByteArray, mount);
        const QByteArray root = env(mount);
        if (root.isEmpty())
            QSKIP("not mounted here");
        const QByteArray folder = join(root, "chosen-" + mount.toLower());
        ::mkdir(folder.constData(), 0755);
        QVERIFY(write(join(root, "first-" + mount.toLower()), "first"));
        QVERIFY(write(join(root, "second-" + mount.toLower()), "second"));
        Fixture f;
        f.pump.setDestination(folder);
        f.queue.appendFiles({join(root, "first-" + mount.toLower())});
        f.tickUntil([&] { return f.pump.copiedCount() == 1 || f.queue.failedCount() > 0; }, 20000);
        QCOMPARE(f.queue.failedCount(), 0);
        // Dropped before the kernel forgets both.
        f.queue.appendFiles({join(root, "second-" + mount.toLower())});
        f.queue.waitForIntake();

        const quint64 before = inodeOf(folder);
        if (!forgetCachedEntries())
            QSKIP("cannot make the kernel forget its entries (needs root)");
        if (inodeOf(folder) == before)
            QSKIP("the driver kept the folder's number this time");
        f.tickUntil([&] { return f.pump.copiedCount() == 2 || f.queue.failedCount() > 0; }, 20000);
        QCOMPARE(f.queue.failedCount(), 0);
        QCOMPARE(f.pump.status().reason, CopyReason::None);
        QCOMPARE(read(join(folder, "second-" + mount.toLower())), QByteArray("second"));
    }

    void tenHangsOnAStoppedStickLeaveThreadsForAHealthyDestination()
    {
        const QByteArray stick = env("STICK");
        if (stick.isEmpty())
            QSKIP("no exFAT stick");
        Fixture f;
        const QByteArray local = f.box.path("local.bin");
        QVERIFY(write(local, "local"));
        {
            const auto daemon = stopped(pid_t(env("STICK_PID").toInt()));
            for (int i = 0; i < 10; ++i) {
                f.pump.setDestination(stick);
                f.pump.tick();
                f.queue.appendFiles({join(stick, "f" + QByteArray::number(i))});
            }
            const QByteArray mount = f.workers.mountOf(stick);
            QTRY_COMPARE(f.pump.workers()->runningOn(mount), WorkerPool::PerMount);
            f.queue.appendFiles({local});
            f.pump.setDestination(f.dst);
            f.tickUntil([&] { return f.pump.copiedCount() == 1; }, 10000);
            QCOMPARE(read(join(f.dst, "local.bin")), QByteArray("local"));
            QCOMPARE(f.pump.workers()->runningOn(mount), WorkerPool::PerMount);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.queue.isTakingIn(), 30000);
    }
};

QTEST_GUILESS_MAIN(HangTest)
#include "tst_hangs.moc"
