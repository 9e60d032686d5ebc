// The copy engine on real destinations: one table of file system x case. The
// mounts come from tests/fs/run_realfs_tests.sh through TOLVANE_REALFS_<NAME>
// (EXFAT, NTFS, FAT32, EXT4, BTRFS, XFS, TMPFS, TINY = a 64 MiB tmpfs, SSHFS,
// DOOMED = an sshfs share whose server the test kills, with
// TOLVANE_REALFS_DOOMED_PIDS and _BACKING); a row whose mount is missing is
// skipped.

#include "TestFiles.h"
#include "core/CopyReason.h"
#include "core/FileCopy.h"
#include "core/FileIdentity.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kGiB = qint64(1) << 30;

enum class Case
{
    PlainAndReplace,
    RefusedName,
    GbkName,
    Sparse,
    Over4GiB,
    Reflink,
    FutureTime,
    TimeKept,
    LargerThanFree,
    ServerKilled,
    StaleTemp,
};

// 表格.txt as Chinese Windows wrote it into archives (GBK), and as UTF-8.
const QByteArray kGbkName = QByteArrayLiteral("\xb1\xed\xb8\xf1.txt");
const QByteArray kGbkAsUtf8 = QByteArrayLiteral("\xe8\xa1\xa8\xe6\xa0\xbc.txt");

QByteArray mountPoint(const QByteArray &name)
{
    return qgetenv("TOLVANE_REALFS_" + name);
}

// Allocated, not apparent, size.
qint64 allocated(const QByteArray &path)
{
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// Used space of the file system, after its delayed allocations are settled.
qint64 usedBytes(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ::syncfs(fd);
    struct statvfs st = {};
    const bool ok = ::fstatvfs(fd, &st) == 0;
    ::close(fd);
    return ok ? qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize) : -1;
}

// SIZE bytes of written data (zeros are data here, not holes), synced.
bool writeFilled(const QByteArray &path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray chunk = pattern(8 * kMiB);
    bool ok = true;
    for (qint64 done = 0; ok && done < size;) {
        const ssize_t n =
            ::write(fd, chunk.constData(), size_t(qMin<qint64>(chunk.size(), size - done)));
        ok = n > 0;
        done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// SIZE bytes that are one hole except DATA at OFFSET.
bool writeSparse(const QByteArray &path, qint64 size, qint64 offset, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, size) == 0 &&
                    ::pwrite(fd, data.constData(), size_t(data.size()), offset) == data.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readAt(const QByteArray &path, qint64 offset, qint64 size)
{
    QByteArray data(size, '\0');
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, data.data(), size_t(size), offset);
    if (fd >= 0)
        ::close(fd);
    return n == size ? data : QByteArrayLiteral("<unreadable>");
}

QByteArray describe(const FileCopy::Result &result)
{
    return QByteArrayLiteral("status ") + QByteArray::number(int(result.status)) + ", " +
           reasonName(result.reason) + ", errno " + QByteArray::number(result.errorCode) + " (" +
           std::strerror(result.errorCode) + ')';
}

// What the engine says in its log category while it lives (info lines
// included): how many lines, and how loud the loudest was.
class CopyLog
{
public:
    CopyLog()
    {
        s_lines = 0;
        s_loudest = -1;
        s_previous = qInstallMessageHandler(&CopyLog::handle);
        QLoggingCategory::setFilterRules(QStringLiteral("tolvane.copy.info=true"));
    }
    ~CopyLog()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(s_previous);
    }
    CopyLog(const CopyLog &) = delete;
    CopyLog &operator=(const CopyLog &) = delete;

    int lines() const { return s_lines; }
    int loudest() const { return s_loudest; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (qstrcmp(context.category, "tolvane.copy") == 0) {
            // QtMsgType is not ordered by severity.
            const int level = type == QtDebugMsg ? 0 : type == QtInfoMsg ? 1 : 2;
            ++s_lines;
            s_loudest = qMax(s_loudest.load(), level);
            if (level < 2)
                return;
        }
        s_previous(type, context, text);
    }
    static inline std::atomic<int> s_lines = 0;
    static inline std::atomic<int> s_loudest = -1;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Case)

class TestRealFs : public QObject
{
    Q_OBJECT

private slots:
    void copyInto_data();
    void copyInto();
    void names_data();
    void names();
    void anotherUserSwaps();
    void aSourceChangedWhileCopiedFails_data();
    void aSourceChangedWhileCopiedFails();

private:
    QByteArray freshFolder(const QByteArray &mount);
};

// A folder of its own for each row, so one row's leftovers never meet another.
QByteArray TestRealFs::freshFolder(const QByteArray &mount)
{
    QByteArray name = QByteArray(QTest::currentDataTag());
    if (name.isEmpty())
        name = QTest::currentTestFunction();
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '-';
    const QByteArray folder = join(mount, name);
    removeTree(folder);
    return ::mkdir(folder.constData(), 0755) == 0 ? folder : QByteArray();
}

void TestRealFs::copyInto_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<Case>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<CopyReason>("expected");
    QTest::addColumn<QByteArray>("targetName");

    const auto row = [](const char *fs, const char *what, Case kind, const QByteArray &name,
                        CopyReason expected, const QByteArray &targetName) {
        QTest::addRow("%s: %s", fs, what) << QByteArray(fs) << kind << name << expected
                                          << (targetName.isEmpty() ? name : targetName);
    };
    const QByteArray same;
    const auto ok = CopyReason::None;

    for (const char *fs : {"EXFAT", "NTFS", "EXT4", "BTRFS", "XFS", "TMPFS", "SSHFS"})
        row(fs, "copy and replace", Case::PlainAndReplace, "plain.bin", ok, same);
    row("FAT32", "copy and replace", Case::PlainAndReplace, "plain.bin", ok, same);

    // FAT, exFAT and NTFS refuse these; the engine must say so before copying.
    for (const char *fs : {"EXFAT", "NTFS", "FAT32"}) {
        for (const char *name : {"a:b.txt", "what?.txt"})
            row(fs, qPrintable(QStringLiteral("refused %1").arg(QLatin1String(name))),
                Case::RefusedName, name, CopyReason::NameRefused, same);
    }

    // Unicode-only destinations get the name the list shows; the others the bytes.
    for (const char *fs : {"EXFAT", "NTFS"})
        row(fs, "GBK name as UTF-8", Case::GbkName, kGbkName, ok, kGbkAsUtf8);
    // fusefat takes ASCII names only: 表格.txt is refused as well.
    row("FAT32", "GBK name refused", Case::RefusedName, kGbkName, CopyReason::NameRefused, same);
    for (const char *fs : {"EXT4", "BTRFS", "XFS", "TMPFS", "SSHFS"})
        row(fs, "GBK name byte-exact", Case::GbkName, kGbkName, ok, same);

    // 1 GiB with 4 KiB of data: holes stay holes where the file system keeps
    // them (the 64 MiB tmpfs takes it too); exFAT has none, and its 256 MiB
    // cannot hold the whole file.
    for (const char *fs : {"EXT4", "BTRFS", "XFS", "TMPFS", "NTFS", "TINY"})
        row(fs, "sparse 1 GiB", Case::Sparse, "sparse.bin", ok, same);
    row("EXFAT", "sparse 1 GiB", Case::Sparse, "sparse.bin", CopyReason::DestinationFull, same);

    // FAT32 takes no file of 4 GiB; found from the mount, before any data.
    row("FAT32", "5 GiB", Case::Over4GiB, "huge.bin", CopyReason::FileTooLarge, same);

    for (const char *fs : {"BTRFS", "XFS"})
        row(fs, "reflink 512 MiB", Case::Reflink, "big.bin", ok, same);

    // The time as the file system stores it, not as the kernel's cache shows
    // it (fusefat resets it when the renamed file is closed).
    for (const char *fs : {"EXFAT", "NTFS", "FAT32", "EXT4", "BTRFS", "XFS", "TMPFS", "SSHFS"})
        row(fs, "modification time kept", Case::TimeKept, "dated.txt", ok, same);

    // SFTP carries 32-bit seconds: 2107 cannot arrive, and must not pass silently.
    row("SSHFS", "time 2107-01-01", Case::FutureTime, "future.txt", ok, same);

    row("TINY", "larger than the free space", Case::LargerThanFree, "large.bin",
        CopyReason::DestinationFull, same);

    // Without O_TMPFILE a hard stop leaves a named temporary file behind.
    for (const char *fs : {"EXFAT", "NTFS", "SSHFS"})
        row(fs, "temporary file of a killed copy", Case::StaleTemp, "killed.bin", ok, same);

    row("DOOMED", "server killed mid-copy", Case::ServerKilled, "doomed.bin",
        CopyReason::ConnectionLost, same);
}

void TestRealFs::aSourceChangedWhileCopiedFails_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<QByteArray>("change");
    // sshfs answers from caches of its own; the change is made on the
    // server's side, as another computer would make it.
    for (const char *fs : {"SSHFS", "EXT4"}) {
        for (const char *change : {"rewritten in place", "truncated", "grown"})
            QTest::addRow("%s: %s", fs, change) << QByteArray(fs) << QByteArray(change);
    }
}

void TestRealFs::aSourceChangedWhileCopiedFails()
{
    QFETCH(QByteArray, fs);
    QFETCH(QByteArray, change);
    const QByteArray mount = mountPoint(fs);
    if (mount.isEmpty())
        QSKIP("not mounted here (see the runner's output)");
    const QByteArray backing = fs == "SSHFS" ? mountPoint("SSHFS_BACKING") : mount;
    if (backing.isEmpty())
        QSKIP("the share's server side is not known here");
    const QByteArray name =
        "changing-" + QByteArray(QTest::currentDataTag()).replace(' ', '-').replace(':', '-') +
        ".bin";
    const QByteArray onServer = join(backing, name);
    const QByteArray size4 = pattern(4 * kMiB, 3);
    QVERIFY(write(onServer, size4));
    // Last changed long ago, as most files are: the change gets a time of its own
    // (SFTP keeps whole seconds).
    const struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, onServer.constData(), old, 0), 0);
    Sandbox box;
    const QByteArray folder = box.path("dst");
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);

    std::atomic<bool> once = true;
    FileCopy::Options options;
    options.beforeSourceRead = [&](qint64 offset) {
        if (offset == 0 || !once.exchange(false))
            return;
        const int fd = ::open(onServer.constData(), O_WRONLY | O_CLOEXEC);
        if (change == "rewritten in place") {
            const QByteArray other = pattern(4 * kMiB, 4);
            (void)!::pwrite(fd, other.constData(), size_t(other.size()), 0);
        } else if (change == "truncated") {
            (void)!::ftruncate(fd, 2 * kMiB);
        } else {
            (void)!::pwrite(fd, "more", 4, 4 * kMiB);
        }
        ::close(fd);
    };
    FileCopy::Control control;
    const auto result = FileCopy::copyIntoFolder(join(mount, name), folder, control, options);
    QVERIFY(!once);
    QCOMPARE(result.reason, CopyReason::SourceChanged);
    QVERIFY(!exists(join(folder, name)));
    QCOMPARE(listing(folder), QList<QByteArray>{});
    removeFile(onServer);
}

void TestRealFs::copyInto()
{
    QFETCH(QByteArray, fs);
    QFETCH(Case, kind);
    QFETCH(QByteArray, name);
    QFETCH(CopyReason, expected);
    QFETCH(QByteArray, targetName);

    const QByteArray mount = mountPoint(fs);
    if (mount.isEmpty())
        QSKIP("not mounted here (see the runner's output)");
    const QByteArray folder = freshFolder(mount);
    QVERIFY2(!folder.isEmpty(), std::strerror(errno));
    Sandbox sources;
    const QByteArray source = sources.path(name);
    const QByteArray target = join(folder, targetName);
    FileCopy::Control control;

    switch (kind) {
    case Case::PlainAndReplace: {
        const QByteArray first = pattern(kMiB, 1);
        const QByteArray second = pattern(kMiB + 4097, 2);
        QVERIFY(write(source, first));
        auto result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.ok(), describe(result));
        QCOMPARE(read(target), first);
        QVERIFY(write(source, second));
        result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.ok(), describe(result));
        QCOMPARE(read(target), second);
        QCOMPARE(listing(folder), QList<QByteArray>{targetName});
        break;
    }
    case Case::RefusedName: {
        // Large enough that copying first and failing at the rename shows.
        QVERIFY(writeFilled(source, 8 * kMiB));
        const auto result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.reason == expected, describe(result));
        QCOMPARE(control.bytesDone.load(), 0);
        QCOMPARE(listing(folder), QList<QByteArray>{});
        break;
    }
    case Case::GbkName: {
        const QByteArray content = pattern(4000, 3);
        QVERIFY(write(source, content));
        const auto result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.ok(), describe(result));
        QCOMPARE(listing(folder), QList<QByteArray>{targetName});
        QCOMPARE(read(target), content);
        break;
    }
    case Case::Sparse: {
        const qint64 offset = 300 * kMiB;
        const QByteArray data = pattern(4096, 4);
        QVERIFY(writeSparse(source, kGiB, offset, data));
        if (allocated(source) >= kMiB)
            QSKIP("the sources' file system keeps no holes");
        const auto result = FileCopy::copyIntoFolder(source, folder, control);
        if (expected != CopyReason::None) {
            QVERIFY2(result.reason == expected, describe(result));
            QCOMPARE(control.bytesDone.load(), 0);
            QCOMPARE(listing(folder), QList<QByteArray>{});
            break;
        }
        QVERIFY2(result.ok(), describe(result));
        QCOMPARE(QFileInfo(QFile::decodeName(target)).size(), kGiB);
        QCOMPARE(readAt(target, offset, data.size()), data);
        QCOMPARE(readAt(target, offset - 4096, 4096), QByteArray(4096, '\0'));
        QVERIFY2(allocated(target) < kMiB,
                 QByteArray::number(allocated(target) / 1024) + " KiB allocated");
        break;
    }
    case Case::Over4GiB: {
        QVERIFY(writeSparse(source, 5 * kGiB, 0, pattern(4096, 6)));
        const auto result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.reason == expected, describe(result));
        QCOMPARE(control.bytesDone.load(), 0);
        QCOMPARE(listing(folder), QList<QByteArray>{});
        break;
    }
    case Case::Reflink: {
        // The source on the same file system, where its extents can be shared.
        const QByteArray inside = join(folder, "source");
        QVERIFY(::mkdir(inside.constData(), 0755) == 0);
        const QByteArray big = join(inside, name);
        QVERIFY(writeFilled(big, 512 * kMiB));
        const qint64 before = usedBytes(folder);
        const auto result = FileCopy::copyIntoFolder(big, folder, control);
        QVERIFY2(result.ok(), describe(result));
        const qint64 added = usedBytes(folder) - before;
        QCOMPARE(QFileInfo(QFile::decodeName(target)).size(), 512 * kMiB);
        QCOMPARE(readAt(target, 300 * kMiB, 4096), readAt(big, 300 * kMiB, 4096));
        QVERIFY2(added < 10 * kMiB, QByteArray::number(added / kMiB) + " MiB added");
        break;
    }
    case Case::FutureTime: {
        // What an ordinary copy logs, to tell a note from the usual line.
        const QByteArray present = sources.path("present.txt");
        QVERIFY(write(present, "from now"));
        int ordinaryLines = 0;
        int ordinaryLoudest = 0;
        {
            const CopyLog log;
            QVERIFY(FileCopy::copyIntoFolder(present, folder, control).ok());
            ordinaryLines = log.lines();
            ordinaryLoudest = log.loudest();
        }
        QVERIFY(write(source, "from the future"));
        const timespec times[2] = {{4323283200, 0}, {4323283200, 0}}; // 2107-01-01 00:00 UTC
        QVERIFY(::utimensat(AT_FDCWD, source.constData(), times, 0) == 0);
        const CopyLog log;
        const auto result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.ok(), describe(result)); // the content arrived: a success
        QCOMPARE(read(target), QByteArray("from the future"));
        struct stat st = {};
        QVERIFY(::stat(target.constData(), &st) == 0);
        if (st.st_mtim.tv_sec != times[1].tv_sec) {
            QVERIFY2(log.lines() > ordinaryLines || log.loudest() > ordinaryLoudest,
                     qPrintable(QStringLiteral("the time became %1 and the log said no more than "
                                               "for an ordinary copy")
                                    .arg(st.st_mtim.tv_sec)));
        }
        break;
    }
    case Case::TimeKept: {
        QVERIFY(write(source, "dated"));
        const timespec times[2] = {{1577934246, 0}, {1577934246, 0}}; // 2020-01-02 03:04:06 UTC
        QVERIFY(::utimensat(AT_FDCWD, source.constData(), times, 0) == 0);
        const auto result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.ok(), describe(result));
        struct statx st = {};
        QVERIFY(::statx(AT_FDCWD, target.constData(), AT_STATX_FORCE_SYNC, STATX_MTIME, &st) == 0);
        // FAT keeps even seconds.
        QVERIFY2(qAbs(qint64(st.stx_mtime.tv_sec) - times[1].tv_sec) < 2,
                 QByteArray::number(qint64(st.stx_mtime.tv_sec)));
        break;
    }
    case Case::LargerThanFree: {
        QVERIFY(writeFilled(source, 100 * kMiB));
        const qint64 before = usedBytes(folder);
        const auto result = FileCopy::copyIntoFolder(source, folder, control);
        QVERIFY2(result.reason == expected, describe(result));
        QCOMPARE(control.bytesDone.load(), 0);
        QCOMPARE(listing(folder), QList<QByteArray>{});
        QCOMPARE(usedBytes(folder), before);
        break;
    }
    case Case::StaleTemp: {
        // A copy in another process, killed once its temporary file has data.
        QVERIFY(writeFilled(source, 128 * kMiB));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANE_REALFS_CHILD_SOURCE"), QFile::decodeName(source));
        env.insert(QStringLiteral("TOLVANE_REALFS_CHILD_FOLDER"), QFile::decodeName(folder));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // The child says when its first bytes are written: a look through the
        // mount could be answered from sshfs's attribute cache for 20 s.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("copying") ||
                                     child.state() == QProcess::NotRunning,
                                 60000);
        child.kill();
        QVERIFY(child.waitForFinished());
        const QList<QByteArray> left = listing(folder);
        QVERIFY2(!left.contains(targetName), "a partial file under the target name");
        if (left.isEmpty())
            QSKIP("the killed copy left no temporary file here");
        const QByteArray next = sources.path("next.txt");
        QVERIFY(write(next, "next"));
        const auto result = FileCopy::copyIntoFolder(next, folder, control);
        QVERIFY2(result.ok(), describe(result));
        QCOMPARE(listing(folder), QList<QByteArray>{"next.txt"});
        break;
    }
    case Case::ServerKilled: {
        // The server's processes, so they die at once, mid-copy.
        const QList<QByteArray> pids =
            qgetenv("TOLVANE_REALFS_DOOMED_PIDS").simplified().split(' ');
        const QByteArray backing = qgetenv("TOLVANE_REALFS_DOOMED_BACKING");
        QVERIFY(!pids.first().isEmpty() && !backing.isEmpty());
        QVERIFY(writeFilled(source, 256 * kMiB));
        QFuture<FileCopy::Result> copy =
            QtConcurrent::run([&] { return FileCopy::copyIntoFolder(source, folder, control); });
        // The worker uses this frame's locals: never leave before it ends.
        const auto waitForCopy = qScopeGuard([&] {
            control.cancel = true;
            copy.waitForFinished();
        });
        QDeadlineTimer limit(20000);
        while (control.bytesDone == 0 && !copy.isFinished() && !limit.hasExpired())
            QThread::usleep(100);
        // (result() waits for the copy, so only on a finished one.)
        if (copy.isFinished())
            QFAIL(describe(copy.result()) + " before the server was killed");
        for (const QByteArray &pid : pids)
            ::kill(pid_t(pid.toInt()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(copy.isFinished(), 30000);
        const auto result = copy.result();
        QVERIFY2(result.reason == expected, describe(result));
        // The share is dead; its server's folder shows what was left.
        const QByteArray served = join(backing, folder.mid(mount.size() + 1));
        QVERIFY2(!exists(join(served, targetName)), "a partial file under the target name");
        break;
    }
    }
}

// Names at the limits of each file system: taken in full where the file
// system takes them, refused before any data where it does not, and the
// Windows device names refused wherever Windows will read the files.
void TestRealFs::names_data()
{
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<CopyReason>("expected");

    const auto repeat = [](const char *text, int times) {
        return QByteArray(text).repeated(times);
    };
    // Names whose UTF-8 is longer than 255 bytes exist only where names count
    // UTF-16 units; their sources live on such a mount. No file system here
    // holds a longer name than these, so no drop can bring one.
    enum Class
    {
        Bytes,   // Linux file systems and SFTP: 255 bytes, any bytes
        Windows, // exFAT, NTFS: 255 UTF-16 units, Windows's characters
        Fat      // fusefat: ASCII only
    };
    const auto ok = CopyReason::None;
    const auto tooLong = CopyReason::NameTooLong;
    const auto refused = CopyReason::NameRefused;
    const auto reserved = CopyReason::NameReserved;
    struct Name
    {
        const char *what;
        QByteArray name;
        CopyReason onBytes, onWindows, onFat;
    };
    const QList<Name> names = {
        {"ASCII 240 bytes", repeat("a", 236) + ".txt", ok, ok, ok},
        {"ASCII 255 bytes", repeat("b", 251) + ".txt", ok, ok, ok},
        {"83 CJK .docx, 239 bytes", repeat("报", 78) + ".docx", ok, ok, refused},
        {"85 CJK, 255 bytes", repeat("表", 85), ok, ok, refused},
        {"250 CJK, 742 bytes", repeat("格", 246) + ".txt", tooLong, ok, refused},
        {"127 emoji + a, 255 units", repeat("\xF0\x9F\x98\x80", 127) + "a", tooLong, ok, refused},
        {"CON", "CON", ok, reserved, reserved},
        {"aux.txt", "aux.txt", ok, reserved, reserved},
        {"nul", "nul", ok, reserved, reserved},
        {"COM1.txt", "COM1.txt", ok, reserved, reserved},
        {"Lpt9.tar.gz", "Lpt9.tar.gz", ok, reserved, reserved},
        {"COM0.txt", "COM0.txt", ok, ok, ok},
        {"CONX.txt", "CONX.txt", ok, ok, ok},
    };
    const QList<std::pair<const char *, Class>> systems = {
        {"EXFAT", Windows}, {"NTFS", Windows}, {"FAT32", Fat},   {"EXT4", Bytes},
        {"BTRFS", Bytes},   {"XFS", Bytes},    {"TMPFS", Bytes}, {"SSHFS", Bytes},
    };
    for (const auto &[fs, kind] : systems) {
        for (const Name &n : names) {
            const CopyReason expected = kind == Bytes     ? n.onBytes
                                        : kind == Windows ? n.onWindows
                                                          : n.onFat;
            QTest::addRow("%s: %s", fs, n.what) << QByteArray(fs) << n.name << expected;
        }
    }
}

void TestRealFs::names()
{
    QFETCH(QByteArray, fs);
    QFETCH(QByteArray, name);
    QFETCH(CopyReason, expected);

    const QByteArray mount = mountPoint(fs);
    if (mount.isEmpty())
        QSKIP("not mounted here (see the runner's output)");
    // The source where a name of this length can exist.
    Sandbox local;
    QByteArray sources = local.root();
    if (name.size() > 255) {
        const QByteArray wide =
            !mountPoint("EXFAT").isEmpty() ? mountPoint("EXFAT") : mountPoint("NTFS");
        if (wide.isEmpty())
            QSKIP("no mount holds a name this long as a source");
        sources = join(wide, "name-sources");
        ::mkdir(sources.constData(), 0755);
    }
    const QByteArray source = join(sources, name);
    const auto removeSource = qScopeGuard([&] { ::unlink(source.constData()); });
    const QByteArray content = pattern(kMiB, 5);
    QVERIFY2(write(source, content), std::strerror(errno));

    const QByteArray folder = freshFolder(mount);
    QVERIFY2(!folder.isEmpty(), std::strerror(errno));
    FileCopy::Control control;
    const auto result = FileCopy::copyIntoFolder(source, folder, control);
    QVERIFY2(result.reason == expected, describe(result));
    if (expected == CopyReason::None) {
        QCOMPARE(listing(folder), QList<QByteArray>{name});
        QCOMPARE(read(join(folder, name)), content);
    } else {
        // Refused before any data, and nothing left behind by the look at the name.
        QCOMPARE(control.bytesDone.load(), 0);
        QCOMPARE(listing(folder), QList<QByteArray>{});
    }
}

// A second local user (TOLVANE_REALFS_OTHER_USER, made and removed by the
// runner) swaps what root chose: the file dropped from the user's public
// folder becomes a link to root's private file, and the destination folder in
// the user's home becomes a link to root's private folder. Neither reaches the
// stick.
void TestRealFs::anotherUserSwaps()
{
    const QByteArray user = qgetenv("TOLVANE_REALFS_OTHER_USER");
    const passwd *other = user.isEmpty() ? nullptr : ::getpwnam(user.constData());
    if (!other)
        QSKIP("no second user (the runner makes one as root)");
    const QByteArray stickMount =
        !mountPoint("EXFAT").isEmpty() ? mountPoint("EXFAT") : mountPoint("TMPFS");
    if (stickMount.isEmpty())
        QSKIP("no stick to copy to");
    Sandbox box;
    QVERIFY(::chmod(box.root().constData(), 0755) == 0);
    const auto asOther = [&](const QStringList &command) {
        QProcess process;
        process.start(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QString::fromLocal8Bit(user), QStringLiteral("--")} +
                command);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    const auto ownedByOther = [&](const QByteArray &path) {
        return ::chown(path.constData(), other->pw_uid, other->pw_gid) == 0;
    };
    const QByteArray home = box.path("home");
    const QByteArray publicDir = join(home, "public");
    const QByteArray report = join(publicDir, "report.txt");
    const QByteArray chosen = join(home, "for-root");
    const QByteArray privateDir = box.path("private");
    const QByteArray secret = join(privateDir, "secret.txt");
    QVERIFY(::mkdir(home.constData(), 0755) == 0 && ownedByOther(home));
    QVERIFY(::mkdir(publicDir.constData(), 0755) == 0 && ownedByOther(publicDir));
    QVERIFY(::mkdir(chosen.constData(), 0755) == 0 && ownedByOther(chosen));
    QVERIFY(write(report, "public") && ownedByOther(report));
    QVERIFY(::mkdir(privateDir.constData(), 0700) == 0);
    QVERIFY(write(secret, "root's secret", 0600));
    const QByteArray stick = freshFolder(stickMount);
    QVERIFY(!stick.isEmpty());

    // Dropped, then swapped before its turn.
    FileCopy::Options dropped;
    QVERIFY(regularFileIdentity(report, &dropped.source));
    QVERIFY(asOther({QStringLiteral("ln"), QStringLiteral("-sf"), QFile::decodeName(secret),
                     QFile::decodeName(report)}));
    FileCopy::Control control;
    auto result = FileCopy::copyIntoFolder(report, stick, control, dropped);
    QVERIFY2(result.reason == CopyReason::SourceReplaced, describe(result));
    QCOMPARE(listing(stick), QList<QByteArray>{});

    // Chosen as the destination, then swapped for a link to root's folder.
    struct stat folder = {};
    QVERIFY(::stat(chosen.constData(), &folder) == 0);
    FileCopy::Options into;
    into.expectedDevice = folder.st_dev;
    into.expectedInode = folder.st_ino;
    const QByteArray mine = box.path("mine.txt");
    QVERIFY(write(mine, "mine"));
    QVERIFY(asOther(
        {QStringLiteral("mv"), QFile::decodeName(chosen), QFile::decodeName(chosen + ".old")}));
    QVERIFY(asOther({QStringLiteral("ln"), QStringLiteral("-s"), QFile::decodeName(privateDir),
                     QFile::decodeName(chosen)}));
    result = FileCopy::copyIntoFolder(mine, chosen, control, into);
    QVERIFY2(result.reason == CopyReason::DestinationReplaced, describe(result));
    QCOMPARE(listing(privateDir), QList<QByteArray>{"secret.txt"});
}

int main(int argc, char *argv[])
{
    // The process the temporary-file case kills mid-copy.
    if (qEnvironmentVariableIsSet("TOLVANE_REALFS_CHILD_SOURCE")) {
        FileCopy::Control control;
        std::atomic<bool> ended{false};
        std::thread copy([&] {
            FileCopy::copyIntoFolder(qgetenv("TOLVANE_REALFS_CHILD_SOURCE"),
                                     qgetenv("TOLVANE_REALFS_CHILD_FOLDER"), control);
            ended = true;
        });
        while (control.bytesDone == 0 && !ended)
            QThread::usleep(200);
        std::fputs("copying\n", stdout);
        std::fflush(stdout);
        copy.join();
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestRealFs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_realfs.moc"
