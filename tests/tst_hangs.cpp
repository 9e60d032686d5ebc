// The queue and the pump against real mounts that stop answering: an sshfs
// share whose sftp session is stopped, and an exFAT stick whose FUSE daemon
// is stopped. The mounts and the processes to stop come from
// tests/fs/run_hang_tests.sh (TOLVANE_HANG_*); each case stops and resumes
// them itself, and is skipped when its mount is missing.

#include "TestFiles.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"

#include <QScopeGuard>
#include <QTest>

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
            QCOMPARE(f.workers.runningOn(localMount), 0);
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

    void aCopyStuckOnItsSourceIsSetAside()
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
            f.tickUntil([&] { return !f.pump.isCopying(); }, 20000);
            QCOMPARE(f.pump.status().reason, CopyReason::SourceNotResponding);
            QCOMPARE(f.queue.state(0), CopyQueue::State::Failed);
            f.tickUntil([&] { return f.pump.copiedCount() == 1; }, 10000);
            QCOMPARE(read(join(f.dst, "local.bin")), QByteArray("local"));
            f.pump.removeRows({0});
            QCOMPARE(f.queue.count(), 0);
        }
        f.tickUntil([&] { return f.pump.isSettled(); }, 30000);
        QVERIFY(!QFile::exists(QFile::decodeName(join(f.dst, "big.bin"))));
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
