// Which mount a path lies on: from its spelling (what the window's thread may
// afford) and where the queue's look finds it really is, through links, "..",
// bind mounts and mount points with blanks in their names. The mounts are
// real, made by the test as root in a mount namespace of its own, so none
// outlives it; without root the cases are skipped.

#include "TestFiles.h"
#include "core/CopyQueue.h"
#include "core/Mounts.h"
#include "core/WorkerPool.h"

#include <QSemaphore>
#include <QTest>

#include <optional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace TestFiles;

namespace {

QByteArray keyOfFile(const QByteArray &path)
{
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 ? MountTable::keyOfDevice(st.st_dev) : QByteArray();
}

bool mountTmpfs(const QByteArray &at)
{
    return makeFolder(at) && ::mount("tmpfs", at.constData(), "tmpfs", 0, "size=1m") == 0;
}

bool bind(const QByteArray &from, const QByteArray &at)
{
    return makeFolder(at) &&
           ::mount(from.constData(), at.constData(), nullptr, MS_BIND, nullptr) == 0;
}

bool symlinkTo(const QByteArray &target, const QByteArray &link)
{
    return ::symlink(target.constData(), link.constData()) == 0;
}

} // namespace

class MountsTest : public QObject
{
    Q_OBJECT

private:
    std::optional<Sandbox> m_box;
    QList<QByteArray> m_mounted;
    QByteArray m_local, m_tmpfs; // the keys of the sandbox's disk and of "m p"

    QByteArray path(const QByteArray &relative) const { return m_box->path(relative); }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to mount");
        // Mounts made from here on are this process's alone, and go with it.
        QVERIFY2(::unshare(CLONE_NEWNS) == 0, strerror(errno));
        QCOMPARE(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        m_box.emplace();
        QVERIFY(write(path("f"), "f"));
        QVERIFY(makeFolder(path("data")));
        QVERIFY(write(path("data/g"), "g"));
        QVERIFY(mountTmpfs(path("m p")));
        m_mounted << path("m p");
        QVERIFY(write(path("m p/f"), "f"));
        QVERIFY(makeFolder(path("m p/sub")));
        QVERIFY(write(path("m p/sub/h"), "h"));
        QVERIFY(symlinkTo(path("data"), path("m p/up")));
        QVERIFY(bind(path("data"), path("bind")));
        m_mounted << path("bind");
        QVERIFY(bind(path("m p/sub"), path("tbind")));
        m_mounted << path("tbind");
        QVERIFY(symlinkTo("m p", path("nas")));
        QVERIFY(symlinkTo(path("m p/f"), path("abs")));
        QVERIFY(symlinkTo("abs", path("chain")));
        m_local = keyOfFile(path("f"));
        m_tmpfs = keyOfFile(path("m p/f"));
        QVERIFY(!m_local.isEmpty() && !m_tmpfs.isEmpty() && m_local != m_tmpfs);
    }

    void cleanupTestCase()
    {
        for (auto it = m_mounted.crbegin(); it != m_mounted.crend(); ++it)
            QCOMPARE(::umount2(it->constData(), MNT_DETACH), 0);
        m_box.reset();
    }

    void aPathIsChargedWhereItLies_data()
    {
        QTest::addColumn<QByteArray>("relative");
        QTest::addColumn<bool>("spelledLocal"); // the mount its spelling names
        QTest::addColumn<bool>("liesLocal");    // the mount the look finds it on
        QTest::addColumn<bool>("isFile");
        QTest::newRow("file") << QByteArray("f") << true << true << true;
        QTest::newRow("in a mount with a blank") << QByteArray("m p/f") << false << false << true;
        QTest::newRow("the mount point") << QByteArray("m p") << false << false << false;
        QTest::newRow(".. out of a mount") << QByteArray("m p/../f") << true << true << true;
        QTest::newRow("doubled separators, .")
            << QByteArray("m p//./sub/h") << false << false << true;
        QTest::newRow("link into a mount") << QByteArray("nas/f") << true << false << true;
        QTest::newRow("link to a mount point") << QByteArray("nas") << true << false << false;
        QTest::newRow("absolute link to a file") << QByteArray("abs") << true << false << true;
        QTest::newRow("link to a link") << QByteArray("chain") << true << false << true;
        QTest::newRow("link, then ..") << QByteArray("m p/up/../f") << false << true << true;
        QTest::newRow("bind mount of a folder") << QByteArray("bind/g") << true << true << true;
        QTest::newRow("bind mount in a mount") << QByteArray("tbind/h") << false << false << true;
    }

    void aPathIsChargedWhereItLies()
    {
        QFETCH(QByteArray, relative);
        QFETCH(bool, spelledLocal);
        QFETCH(bool, liesLocal);
        QFETCH(bool, isFile);
        if (!m_box)
            QSKIP("needs root to mount");
        const QByteArray dropped = path(relative);
        const QByteArray lies = liesLocal ? m_local : m_tmpfs;
        WorkerPool workers;
        const QByteArray spelled = spelledLocal ? m_local : m_tmpfs;
        QCOMPARE(workers.mountOf(dropped), spelled);
        // The same among other paths, as a drop asks.
        QCOMPARE(workers.mountsOf({path("f"), dropped, path("m p/sub/h")}),
                 (QList<QByteArray>{m_local, spelled, m_tmpfs}));
        // The table's keys are the devices files report.
        if (isFile)
            QCOMPARE(keyOfFile(dropped), lies);

        // The look follows the path, and hands it on to the mount it goes into.
        const MountTable::Snapshot table = workers.mounts()->snapshot();
        PathWalk walk = PathWalk::of(dropped, table);
        PathWalk::End end = walk.walkOn(workers.mountOf(dropped), table);
        if (end == PathWalk::End::OtherMount) {
            QCOMPARE(walk.mount, lies);
            end = walk.walkOn(walk.mount, table);
        }
        QCOMPARE(end, isFile ? PathWalk::End::Resolved : PathWalk::End::KnownFolder);
        QCOMPARE(walk.mount, lies);

        CopyQueue queue(&workers);
        queue.appendFiles({dropped, path("f")});
        queue.waitForIntake();
        QCOMPARE(queue.count(), isFile ? 2 : 1);
        QCOMPARE(queue.path(0), isFile ? dropped : path("f"));
        QCOMPARE(queue.mount(0), isFile ? lies : m_local);
        // What the look found is what asking the file itself says, a
        // dropped link (not a link on the way) included.
        FileIdentity expected;
        QVERIFY(regularFileIdentity(queue.path(0), &expected));
        const FileIdentity found = queue.identity(0);
        QCOMPARE(found.device, expected.device);
        QCOMPARE(found.inode, expected.inode);
        QCOMPARE(found.viaLink, expected.viaLink);
        QCOMPARE(found.owner, expected.owner);
        QCOMPARE(found.stableIds, expected.stableIds);
    }

    void theTableIsReadAgainOnlyWhenMountsChange()
    {
        if (!m_box)
            QSKIP("needs root to mount");
        WorkerPool workers;
        const QByteArray later = path("later");
        QCOMPARE(workers.mountOf(later + "/x"), m_local);
        const int readings = workers.mounts()->readings();
        for (int i = 0; i < 100; ++i)
            QCOMPARE(workers.mountsOf({later + "/x", path("m p/f")}),
                     (QList<QByteArray>{m_local, m_tmpfs}));
        QCOMPARE(workers.mounts()->readings(), readings);

        QVERIFY(mountTmpfs(later));
        const QByteArray key = keyOfFile(later);
        QVERIFY(key != m_local && key != m_tmpfs);
        QCOMPARE(workers.mountOf(later + "/x"), key);
        QCOMPARE(workers.mountOf(later + "/x"), key);
        QCOMPARE(workers.mounts()->readings(), readings + 1);
        QCOMPARE(::umount2(later.constData(), MNT_DETACH), 0);
        QCOMPARE(workers.mountOf(later + "/x"), m_local);
    }

    void aCallNamingAMountTwiceHoldsOnePlace()
    {
        WorkerPool workers;
        QSemaphore started, finish;
        const auto call = workers.runOn({"k", "k", "j"}, [&] {
            started.release();
            finish.acquire();
        });
        started.acquire();
        QCOMPARE(workers.runningOn("k"), 1);
        QCOMPARE(workers.runningOn("j"), 1);
        finish.release();
        QVERIFY(workers.waitForDone(10000));
        QCOMPARE(workers.runningOn("k"), 0);
    }
};

QTEST_GUILESS_MAIN(MountsTest)
#include "tst_mounts.moc"
