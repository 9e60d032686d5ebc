#include "TestFiles.h"
#include "core/DestinationProbe.h"
#include "core/FileCopy.h"
#include "core/FileIdentity.h"
#include "core/RawPath.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using FileCopy::Status;
using namespace TestFiles;

namespace {

// Built for Windows too, against its own engine: the same table, with the
// cases only one system can meet saying so.
#ifdef Q_OS_WIN
constexpr bool kWindows = true;
constexpr int kNoSpace = ERROR_DISK_FULL;
#else
constexpr bool kWindows = false;
constexpr int kNoSpace = ENOSPC;
#endif

// What the tests read back of a file, on either system.
struct Meta
{
    bool exists = false;
    bool regular = false; // a file, not a link, folder or device
    int mode = 0;         // POSIX permission bits
    bool readOnly = false;
    qint64 seconds = 0; // last-write time
    qint64 nanoseconds = 0;
};

constexpr char kNoLinks[] =
    "no symbolic link can be made here (a Windows without the right, or Wine)";

#ifdef Q_OS_WIN
constexpr qint64 kUnixEpoch = 116444736000000000; // 1970 in 100 ns units since 1601

bool setTimes(const QByteArray &path, qint64 seconds, qint64 nanoseconds)
{
    const auto fileTime = [](qint64 s, qint64 ns) {
        const quint64 t = quint64(kUnixEpoch + s * 10000000 + ns / 100);
        return FILETIME{DWORD(t & 0xffffffffu), DWORD(t >> 32)};
    };
    const HANDLE file =
        ::CreateFileW(native(path).c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const FILETIME access = fileTime(seconds + 1, 500);
    const FILETIME written = fileTime(seconds, nanoseconds);
    const bool ok = ::SetFileTime(file, nullptr, &access, &written);
    ::CloseHandle(file);
    return ok;
}

Meta meta(const QByteArray &path, bool followLinks = false)
{
    Meta m;
    const HANDLE file = ::CreateFileW(
        native(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (file == INVALID_HANDLE_VALUE)
        return m;
    m.exists = ::GetFileInformationByHandle(file, &info);
    m.regular =
        m.exists && ::GetFileType(file) == FILE_TYPE_DISK &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    ::CloseHandle(file);
    m.readOnly = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    m.mode = m.readOnly ? 0444 : 0644;
    const qint64 t = qint64((quint64(info.ftLastWriteTime.dwHighDateTime) << 32) |
                            info.ftLastWriteTime.dwLowDateTime) -
                     kUnixEpoch;
    m.seconds = t / 10000000;
    m.nanoseconds = t % 10000000 * 100;
    return m;
}

// Links need a privilege or developer mode on Windows; a test that needs one says so.
bool makeSymlink(const QByteArray &target, const QByteArray &link)
{
    const bool folder = meta(target, true).exists && !meta(target, true).regular;
    const std::wstring to = target.startsWith('/') || target.contains(':')
                                ? native(target)
                                : QString::fromUtf8(target).toStdWString();
    return ::CreateSymbolicLinkW(native(link).c_str(), to.c_str(),
                                 (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                     SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           // Wine answers yes and makes nothing.
           ::GetFileAttributesW(native(link).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool resize(const QByteArray &path, qint64 size)
{
    const HANDLE file =
        ::CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = size;
    const bool ok = ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
    ::CloseHandle(file);
    return ok;
}

// What the engine compares with Options::expectedDevice and expectedInode.
FileIdentity folderId(const QByteArray &folder)
{
    FileIdentity identity;
    unsigned long error = 0;
    folderIdentity(folder, &identity, &error);
    return identity;
}
// One of the Win32 programs standing for others beside Tolvane (a scanner, a
// download), built next to this test; its output lines are read as they come.
class OtherProgram
{
public:
    explicit OtherProgram(const QStringList &arguments)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() +
                             QStringLiteral("/tolvane_winothers.exe"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~OtherProgram()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;

    bool started() { return m_process.waitForStarted(); }
    // How often it has printed `line` so far.
    int seen(const QByteArray &line)
    {
        m_output += m_process.readAllStandardOutput();
        m_output.removeIf([](char c) { return c == '\r'; });
        return int(m_output.split('\n').count(line));
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

QString windowsPath(const QByteArray &path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path));
}
#else
// The access time differs, so a copy that mixes the two up shows.
bool setTimes(const QByteArray &path, qint64 seconds, qint64 nanoseconds)
{
    const timespec times[2] = {{time_t(seconds + 1), 500}, {time_t(seconds), long(nanoseconds)}};
    return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

Meta meta(const QByteArray &path, bool followLinks = false)
{
    Meta m;
    struct stat st = {};
    if ((followLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0)
        return m;
    m.exists = true;
    m.regular = S_ISREG(st.st_mode);
    m.mode = int(st.st_mode & 07777);
    m.readOnly = !(st.st_mode & 0200);
    m.seconds = qint64(st.st_mtim.tv_sec);
    m.nanoseconds = qint64(st.st_mtim.tv_nsec);
    return m;
}

bool makeSymlink(const QByteArray &target, const QByteArray &link)
{
    return ::symlink(target.constData(), link.constData()) == 0;
}

bool resize(const QByteArray &path, qint64 size)
{
    return ::truncate(path.constData(), size) == 0;
}

FileIdentity folderId(const QByteArray &folder)
{
    struct stat st = {};
    FileIdentity identity;
    if (::stat(folder.constData(), &st) == 0) {
        identity.device = quint64(st.st_dev);
        identity.inode = quint64(st.st_ino);
    }
    return identity;
}
#endif

// The last-write time as the system stores it: Windows keeps 100 ns steps.
qint64 systemNanoseconds(qint64 nanoseconds)
{
    return kWindows ? nanoseconds - nanoseconds % 100 : nanoseconds;
}

#ifndef Q_OS_WIN
class Mount
{
public:
    Mount(const QByteArray &where, const char *options) : m_where(where)
    {
        m_mounted = ::mount("tmpfs", where.constData(), "tmpfs", 0, options) == 0;
    }
    ~Mount()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_where;
    bool m_mounted = false;
};
#endif

FileCopy::Result copy(const QByteArray &source, const QByteArray &folder, bool anonymous = true)
{
    FileCopy::Control control;
    FileCopy::Options options;
    options.anonymousTemp = anonymous;
    return FileCopy::copyIntoFolder(source, folder, control, options);
}

} // namespace

class TestFileCopy : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void symlinkSourceIsCopiedAsFile();
    void symlinkTargetIsReplaced();
    void sameFileIsRefused_data();
    void sameFileIsRefused();
    void rejected_data();
    void rejected();
    void writeFailureKeepsTarget_data();
    void writeFailureKeepsTarget();
    void fullDiskKeepsTarget_data();
    void fullDiskKeepsTarget();
    void cancelKeepsTarget_data();
    void cancelKeepsTarget();
    void logsOneLinePerCopy();
    void countsTheBytesThatArrived();
    void failsBeforeWriting_data();
    void failsBeforeWriting();
    void swappedSinceChosen_data();
    void swappedSinceChosen();
    void sparseStaysSparse();
    void staleTempsAreRemoved();
    void longPaths();
    void heldByAnotherProgram_data();
    void heldByAnotherProgram();
    void busyTarget_data();
    void busyTarget();
    void scannerLooksAtEachNewFile();
    void downloadStillBeingWritten();
};

void TestFileCopy::roundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<bool>("existingTarget");
    QTest::addColumn<bool>("anonymous");

    const QByteArray plain("plain.txt");
    const qint64 now = 1700000000;
    const int big = (17 << 20) + 3; // several copy chunks and an odd tail
    // clang-format off
    QTest::newRow("anonymous temp") << plain << 5000 << 0640 << 0640 << now << qint64(123456789) << false << false << true;
    QTest::newRow("named temp")     << plain << 5000 << 0640 << 0640 << now << qint64(123456789) << false << false << false;
    QTest::newRow("1970 time")      << plain << 10 << 0644 << 0644 << qint64(12345) << qint64(1) << false << false << true;
    QTest::newRow("mode 0755")      << plain << 10 << 0755 << 0755 << now << qint64(999999999) << false << false << true;
    QTest::newRow("setuid dropped") << plain << 10 << 04755 << 0755 << now << qint64(0) << false << false << false;
    QTest::newRow("empty")          << plain << 0 << 0600 << 0600 << now << qint64(5) << false << false << true;
    QTest::newRow("read-only")      << plain << 10 << 0444 << 0444 << now << qint64(1234567) << false << false << false;
    QTest::newRow("chinese name")   << QByteArray("\xe4\xb8\xad\xe6\x96\x87.txt") << 10 << 0644 << 0644 << now << qint64(7) << false << false << true;
    QTest::newRow("gbk name")       << QByteArray("\xd6\xd0\xce\xc4.txt") << 10 << 0644 << 0644 << now << qint64(7) << false << false << true;
    QTest::newRow("long path")      << QByteArray(200, 'f') << 10 << 0644 << 0644 << now << qint64(7) << true << false << false;
    QTest::newRow("replace anonymous") << plain << 300 << 0644 << 0644 << now << qint64(42) << false << true << true;
    QTest::newRow("replace named")  << plain << 300 << 0644 << 0644 << now << qint64(42) << false << true << false;
    QTest::newRow("big anonymous")  << plain << big << 0644 << 0644 << now << qint64(3) << false << true << true;
    QTest::newRow("big named")      << plain << big << 0644 << 0644 << now << qint64(3) << false << false << false;
    // clang-format on
}

void TestFileCopy::roundTrip()
{
    QFETCH(QByteArray, name);
    QFETCH(int, size);
    QFETCH(int, mode);
    QFETCH(int, expectedMode);
    QFETCH(qint64, seconds);
    QFETCH(qint64, nanoseconds);
    QFETCH(bool, deep);
    QFETCH(bool, existingTarget);
    QFETCH(bool, anonymous);
    if (kWindows && QString::fromUtf8(name).toUtf8() != name)
        QSKIP("POSIX-only: a name that is not UTF-8 kept as its bytes");

    Sandbox box;
    QByteArray sourceDir = box.path("src");
    QByteArray folder = box.path("dst");
    QVERIFY(makeFolder(sourceDir));
    QVERIFY(makeFolder(folder));
    if (deep) {
        for (char c : {'a', 'b'}) {
            sourceDir += '/' + QByteArray(100, c);
            folder += '/' + QByteArray(100, char(c + 2));
            QVERIFY(makeFolder(sourceDir));
            QVERIFY(makeFolder(folder));
        }
    }
    const QByteArray source = sourceDir + '/' + name;
    const QByteArray target = folder + '/' + name;
    QVERIFY(!deep || target.size() > 300);

    const QByteArray content = pattern(size);
    QVERIFY(write(source, content, mode_t(mode)));
    QVERIFY(setTimes(source, seconds, nanoseconds));
    if (existingTarget)
        QVERIFY(write(target, pattern(size + 4096, 'x')));

    FileCopy::Control control;
    FileCopy::Options options;
    options.anonymousTemp = anonymous;
    const FileCopy::Result result = FileCopy::copyIntoFolder(source, folder, control, options);
    QVERIFY2(result.ok(), reasonName(result.reason));
    QCOMPARE(result.reason, CopyReason::None);
    QCOMPARE(result.errorCode, 0);
    QCOMPARE(control.bytesTotal.load(), qint64(size));
    QCOMPARE(control.bytesDone.load(), qint64(size));

    const Meta copied = meta(target);
    QVERIFY(copied.regular);
    // Windows keeps one permission: read-only.
    if (kWindows)
        QCOMPARE(copied.readOnly, !(expectedMode & 0200));
    else
        QCOMPARE(copied.mode, expectedMode);
    QCOMPARE(copied.seconds, seconds);
    QCOMPARE(copied.nanoseconds, systemNanoseconds(nanoseconds));
    QVERIFY(read(target) == content);
    QCOMPARE(listing(folder), QList<QByteArray>{name});
    QVERIFY(read(source) == content);
}

void TestFileCopy::symlinkSourceIsCopiedAsFile()
{
    Sandbox box;
    QVERIFY(makeFolder(box.path("src")));
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("src/real.txt"), "real content"));
    if (!makeSymlink("real.txt", box.path("src/link.txt")) && kWindows)
        QSKIP(kNoLinks);

    const FileCopy::Result result = copy(box.path("src/link.txt"), box.path("dst"));
    QVERIFY2(result.ok(), reasonName(result.reason));
    QVERIFY(meta(box.path("dst/link.txt")).regular);
    QCOMPARE(read(box.path("dst/link.txt")), QByteArray("real content"));
}

void TestFileCopy::symlinkTargetIsReplaced()
{
    Sandbox box;
    QVERIFY(makeFolder(box.path("src")));
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("src/a.txt"), "new content"));
    QVERIFY(write(box.path("victim.txt"), "must not change"));
    if (!makeSymlink(box.path("victim.txt"), box.path("dst/a.txt")) && kWindows)
        QSKIP(kNoLinks);

    const FileCopy::Result result = copy(box.path("src/a.txt"), box.path("dst"));
    QVERIFY2(result.ok(), reasonName(result.reason));
    QVERIFY(meta(box.path("dst/a.txt")).regular);
    QCOMPARE(read(box.path("dst/a.txt")), QByteArray("new content"));
    QCOMPARE(read(box.path("victim.txt")), QByteArray("must not change"));
}

enum class SameFile
{
    SamePath,
    SymlinkedFolder,
    HardLink,
    SourceLinkInFolder
};

void TestFileCopy::sameFileIsRefused_data()
{
    QTest::addColumn<SameFile>("kind");
    QTest::newRow("same path") << SameFile::SamePath;
    QTest::newRow("folder through a symlink") << SameFile::SymlinkedFolder;
    QTest::newRow("hard link at target") << SameFile::HardLink;
    QTest::newRow("source is a link in the folder") << SameFile::SourceLinkInFolder;
}

void TestFileCopy::sameFileIsRefused()
{
    QFETCH(SameFile, kind);
    Sandbox box;
    QVERIFY(makeFolder(box.path("src")));
    QVERIFY(makeFolder(box.path("dst")));
    const QByteArray original = box.path("src/a.txt");
    QVERIFY(write(original, "original", 0640));
    QVERIFY(setTimes(original, 1600000000, 5));

    QByteArray source = original;
    QByteArray folder = box.path("dst");
    switch (kind) {
    case SameFile::SamePath:
        folder = box.path("src");
        break;
    case SameFile::SymlinkedFolder:
        if (!makeSymlink(box.path("src"), box.path("alias")) && kWindows)
            QSKIP(kNoLinks);
        folder = box.path("alias");
        break;
    case SameFile::HardLink:
        QVERIFY(hardLink(original, box.path("dst/a.txt")));
        break;
    case SameFile::SourceLinkInFolder:
        if (!makeSymlink(original, box.path("dst/a.txt")) && kWindows)
            QSKIP(kNoLinks);
        source = box.path("dst/a.txt");
        break;
    }
    const QList<QByteArray> before = listing(folder);

    const FileCopy::Result result = copy(source, folder);
    QCOMPARE(int(result.status), int(Status::Failed));
    QCOMPARE(result.reason, CopyReason::SameFile);
    QCOMPARE(read(original), QByteArray("original"));
    const Meta kept = meta(original);
    QCOMPARE(kept.seconds, qint64(1600000000));
    QCOMPARE(kept.nanoseconds, systemNanoseconds(5));
    QCOMPARE(listing(folder), before);
}

void TestFileCopy::rejected_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<CopyReason>("reason");

    const CopyReason notRegular = CopyReason::SourceNotRegular;
    QTest::newRow("fifo") << QByteArray("src/pipe") << QByteArray("dst") << notRegular;
    QTest::newRow("folder as source") << QByteArray("src/sub") << QByteArray("dst") << notRegular;
    QTest::newRow("missing source")
        << QByteArray("src/none") << QByteArray("dst") << CopyReason::SourceMissing;
    QTest::newRow("missing folder")
        << QByteArray("src/a.txt") << QByteArray("nowhere") << CopyReason::DestinationMissing;
    QTest::newRow("file as folder")
        << QByteArray("src/a.txt") << QByteArray("src/a.txt") << CopyReason::DestinationNotFolder;
    QTest::newRow("folder through a file")
        << QByteArray("src/a.txt") << QByteArray("src/a.txt/sub") << CopyReason::DestinationMissing;
    // There, but not reachable.
    QTest::newRow("folder link loop")
        << QByteArray("src/a.txt") << QByteArray("loop") << CopyReason::DestinationUnavailable;
    QTest::newRow("folder at target")
        << QByteArray("src/a.txt") << QByteArray("occupied") << CopyReason::TargetIsFolder;
    QTest::newRow("fifo at target")
        << QByteArray("src/a.txt") << QByteArray("fifo") << CopyReason::TargetNotReplaceable;
    QTest::newRow("device at target")
        << QByteArray("src/a.txt") << QByteArray("device") << CopyReason::TargetNotReplaceable;
    QTest::newRow("folder that takes no files")
        << QByteArray("src/a.txt") << QByteArray("/proc") << CopyReason::DestinationCannotCreate;
    // Names Windows refuses are refused before any data is written.
    for (const char *name : {"src/aux.txt", "src/CON", "src/com1.log"})
        QTest::newRow(name) << QByteArray(name) << QByteArray("dst") << CopyReason::NameReserved;
    for (const char *name : {"src/dot.", "src/space "})
        QTest::newRow(name) << QByteArray(name) << QByteArray("dst") << CopyReason::NameRefused;
}

void TestFileCopy::rejected()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, folder);
    QFETCH(CopyReason, reason);

    const bool special = source == "src/pipe" || folder == "fifo" || folder == "device" ||
                         folder == "/proc" || folder == "loop";
    if (kWindows && special)
        QSKIP("POSIX-only: FIFOs, device nodes, link loops and /proc");
    const bool windowsName =
        reason == CopyReason::NameReserved || reason == CopyReason::NameRefused;
    if (!kWindows && windowsName)
        QSKIP("Windows-only: a name Linux file systems such as ext4 take");

    Sandbox box;
    for (const char *dir : {"src", "src/sub", "dst", "occupied", "occupied/a.txt"})
        QVERIFY(makeFolder(box.path(dir)));
    QVERIFY(write(box.path("src/a.txt"), "data"));
    if (windowsName)
        QVERIFY(write(box.path(source), "data"));
#ifndef Q_OS_WIN
    for (const char *dir : {"fifo", "device"})
        QVERIFY(makeFolder(box.path(dir)));
    QVERIFY(::mkfifo(box.path("src/pipe").constData(), 0644) == 0);
    QVERIFY(::mkfifo(box.path("fifo/a.txt").constData(), 0644) == 0);
    QVERIFY(::symlink("loop", box.path("loop").constData()) == 0);
    if (::mknod(box.path("device/a.txt").constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 &&
        folder == "device")
        QSKIP("cannot make a device node here (not root)");
#endif

    const QByteArray where = folder.startsWith('/') ? folder : box.path(folder);
    const FileCopy::Result result = copy(box.path(source), where);
    QCOMPARE(int(result.status), int(Status::Failed));
    QCOMPARE(result.reason, reason);
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>());
    QCOMPARE(listing(box.path("occupied")), QList<QByteArray>{"a.txt"});
    QCOMPARE(listing(box.path("occupied/a.txt")), QList<QByteArray>());
    for (const char *node : {"fifo", "device"}) {
        if (kWindows)
            break;
        QCOMPARE(listing(box.path(node)), QList<QByteArray>{"a.txt"});
        const Meta kept = meta(box.path(node + QByteArray("/a.txt")));
        QVERIFY(kept.exists && !kept.regular);
    }
}

void TestFileCopy::writeFailureKeepsTarget_data()
{
    QTest::addColumn<bool>("anonymous");
    QTest::newRow("anonymous temp") << true;
    QTest::newRow("named temp") << false;
}

void TestFileCopy::writeFailureKeepsTarget()
{
    QFETCH(bool, anonymous);
#ifdef Q_OS_WIN
    Q_UNUSED(anonymous);
    QSKIP("POSIX-only: a file size limit on the process");
#else
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("a.txt"), pattern(1 << 20)));
    QVERIFY(write(box.path("dst/a.txt"), "old target"));

    FileCopy::Result result;
    {
        const FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.active());
        result = copy(box.path("a.txt"), box.path("dst"), anonymous);
    }
    QCOMPARE(int(result.status), int(Status::Failed));
    QCOMPARE(result.errorCode, EFBIG);
    // Both engines read the reason from the errno, not from Qt's coarser error.
    QCOMPARE(result.reason, CopyReason::FileTooLarge);
    QCOMPARE(read(box.path("dst/a.txt")), QByteArray("old target"));
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>{"a.txt"});
#endif
}

void TestFileCopy::fullDiskKeepsTarget_data()
{
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<bool>("spaceKnown"); // else found by ENOSPC while writing
    QTest::newRow("anonymous temp, before writing") << true << true;
    QTest::newRow("named temp, before writing") << false << true;
    QTest::newRow("anonymous temp, while writing") << true << false;
    QTest::newRow("named temp, while writing") << false << false;
}

void TestFileCopy::fullDiskKeepsTarget()
{
    QFETCH(bool, anonymous);
    QFETCH(bool, spaceKnown);
    Sandbox box;
#ifdef Q_OS_WIN
    // A drive of 1 MiB the test's runner set up (a small tmpfs under Wine).
    const QByteArray drive = qgetenv("TOLVANE_TEST_SMALL_DRIVE");
    if (drive.isEmpty())
        QSKIP("no small drive set up (TOLVANE_TEST_SMALL_DRIVE; tests/windows/run_small_drive.sh)");
    const QByteArray small = drive + "tolvane-full";
    removeTree(small);
    QVERIFY(makeFolder(small));
    const auto cleanUp = qScopeGuard([&] { removeTree(small); });
#else
    const QByteArray small = box.path("small");
    QVERIFY(makeFolder(small));
    const Mount tmpfs(small, "size=1m");
    if (!tmpfs.mounted())
        QSKIP("cannot mount a small tmpfs here");
#endif
    QVERIFY(write(small + "/a.txt", "old target"));
    QVERIFY(write(box.path("a.txt"), pattern(4 << 20)));

    FileCopy::Control control;
    FileCopy::Options options;
    options.anonymousTemp = anonymous;
    if (!spaceKnown)
        options.capacity = [](int) { return FileCopy::Capacity{}; };
    const FileCopy::Result result =
        FileCopy::copyIntoFolder(box.path("a.txt"), small, control, options);
    QCOMPARE(int(result.status), int(Status::Failed));
    QCOMPARE(result.errorCode, kNoSpace);
    if (spaceKnown)
        QCOMPARE(control.bytesDone.load(), qint64(0));
    QCOMPARE(result.reason, CopyReason::DestinationFull);
    QCOMPARE(read(small + "/a.txt"), QByteArray("old target"));
    QCOMPARE(listing(small), QList<QByteArray>{"a.txt"});
}

void TestFileCopy::cancelKeepsTarget_data()
{
    writeFailureKeepsTarget_data();
}

void TestFileCopy::cancelKeepsTarget()
{
    QFETCH(bool, anonymous);
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("a.txt"), pattern(4 << 20)));
    QVERIFY(write(box.path("dst/a.txt"), "old target"));

    FileCopy::Control control;
    control.cancel = true;
    FileCopy::Options options;
    options.anonymousTemp = anonymous;
    const FileCopy::Result result =
        FileCopy::copyIntoFolder(box.path("a.txt"), box.path("dst"), control, options);
    QCOMPARE(int(result.status), int(Status::Cancelled));
    QCOMPARE(control.bytesDone.load(), qint64(0));
    QCOMPARE(read(box.path("dst/a.txt")), QByteArray("old target"));
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>{"a.txt"});
}

namespace {
struct LogLine
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<LogLine> *capturedLines = nullptr;
} // namespace

void TestFileCopy::logsOneLinePerCopy()
{
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("a.txt"), pattern(1000)));

    QList<LogLine> lines;
    capturedLines = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("tolvane.copy.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            capturedLines->append({type, QByteArray(context.category), text});
        });
    const FileCopy::Result copied = copy(box.path("a.txt"), box.path("dst"));
    const FileCopy::Result refused = copy(box.path("dst/a.txt"), box.path("dst"));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLines = nullptr;

    QVERIFY(copied.ok());
    QCOMPARE(refused.reason, CopyReason::SameFile);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].category, QByteArray("tolvane.copy"));
    QCOMPARE(lines[0].type, QtInfoMsg);
    // Shown as the system writes paths (backslashes on Windows).
    QVERIFY2(lines[0].text.contains(RawPath::display(box.path("dst/a.txt"))),
             qPrintable(lines[0].text));
    QVERIFY(lines[0].text.contains(QLatin1String("1000 bytes")));
    QCOMPARE(lines[1].type, QtWarningMsg);
    QVERIFY2(lines[1].text.contains(QLatin1String(reasonName(CopyReason::SameFile))),
             qPrintable(lines[1].text));
}

// sysfs files claim 4096 bytes and read shorter; the count (and the log line
// made from it) is what was copied.
void TestFileCopy::countsTheBytesThatArrived()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX-only: sysfs");
#else
    const QByteArray source = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st = {};
    if (::stat(source.constData(), &st) != 0 || read(source).size() >= st.st_size)
        QSKIP("no sysfs file here that reads shorter than its size");
    Sandbox box;
    FileCopy::Control control;
    const FileCopy::Result result = FileCopy::copyIntoFolder(source, box.root(), control);
    QVERIFY(result.ok());
    const QByteArray copied = read(box.path("enabled"));
    QCOMPARE(copied, read(source));
    QCOMPARE(control.bytesDone.load(), copied.size());
#endif
}

enum class Before
{
    Fat32,         // a FAT32 stick takes no file of 4 GiB or more
    Full,          // less free space than the file's data
    SourceChanged, // the source is written to once the copy has begun
    OtherDevice,   // the folder was confirmed on another file system
    Remounted,     // a file system is mounted over the folder during the copy
};

void TestFileCopy::failsBeforeWriting_data()
{
    QTest::addColumn<Before>("when");
    QTest::addColumn<CopyReason>("reason");
    QTest::newRow("over FAT32's limit") << Before::Fat32 << CopyReason::FileTooLarge;
    QTest::newRow("larger than the free space") << Before::Full << CopyReason::DestinationFull;
    QTest::newRow("source changed") << Before::SourceChanged << CopyReason::SourceChanged;
    QTest::newRow("folder on another device")
        << Before::OtherDevice << CopyReason::DestinationUnavailable;
    QTest::newRow("folder remounted mid-copy")
        << Before::Remounted << CopyReason::DestinationUnavailable;
}

// The capacity query runs once the source and the folder are open, before any
// data is written: where these cases make the world change.
void TestFileCopy::failsBeforeWriting()
{
    QFETCH(Before, when);
    QFETCH(CopyReason, reason);
    if (kWindows && when == Before::Remounted)
        QSKIP("POSIX-only: a mount over the folder");
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("dst/a.txt"), "old target"));
    // 5 GiB that take no room: a hole and 4 KiB of data.
    const QByteArray source = box.path("a.txt");
    QVERIFY(write(source, pattern(4096)));
    QVERIFY(resize(source, when == Before::Fat32 ? qint64(5) << 30 : 1 << 20));
    const quint64 device = folderId(box.path("dst")).device;
    QVERIFY(device != 0);

    FileCopy::Control control;
    FileCopy::Options options;
    options.expectedDevice = device + (when == Before::OtherDevice ? 1 : 0);
#ifndef Q_OS_WIN
    std::unique_ptr<Mount> mount;
#endif
    options.capacity = [&](int) {
        FileCopy::Capacity capacity;
        switch (when) {
        case Before::Fat32:
            capacity.maxFileSize = (qint64(1) << 32) - 1;
            break;
        case Before::Full:
            capacity.freeBytes = 4095;
            break;
        case Before::SourceChanged:
            write(source, "changed");
            break;
        case Before::Remounted:
#ifndef Q_OS_WIN
            mount = std::make_unique<Mount>(box.path("dst"), "size=1m");
#endif
            break;
        case Before::OtherDevice:
            break;
        }
        return capacity;
    };
    const FileCopy::Result result =
        FileCopy::copyIntoFolder(source, box.path("dst"), control, options);
#ifndef Q_OS_WIN
    if (when == Before::Remounted && (!mount || !mount->mounted()))
        QSKIP("cannot mount a tmpfs here");
#endif
    QCOMPARE(result.reason, reason);
    QCOMPARE(int(result.status), int(Status::Failed));
    if (when != Before::SourceChanged && when != Before::Remounted)
        QCOMPARE(control.bytesDone.load(), qint64(0));
#ifndef Q_OS_WIN
    mount.reset();
#endif
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>{"a.txt"});
    QCOMPARE(read(box.path("dst/a.txt")), QByteArray("old target"));
}

enum class Swap
{
    None,
    SourceToLink,       // the dropped file replaced by a link to a private one
    SourceToOtherFile,  // another file renamed over the dropped one
    DroppedLink,        // the user dropped a link: copied as its target
    DroppedLinkMoved,   // ...which points elsewhere since
    FolderToLink,       // the chosen folder renamed, a link to another in its place
    FolderToOtherFolder // the chosen folder renamed, another made in its place
};

void TestFileCopy::swappedSinceChosen_data()
{
    QTest::addColumn<Swap>("swap");
    QTest::addColumn<CopyReason>("reason");
    QTest::newRow("nothing swapped") << Swap::None << CopyReason::None;
    QTest::newRow("source now a link") << Swap::SourceToLink << CopyReason::SourceReplaced;
    QTest::newRow("source now another file")
        << Swap::SourceToOtherFile << CopyReason::SourceReplaced;
    QTest::newRow("dropped link") << Swap::DroppedLink << CopyReason::None;
    QTest::newRow("dropped link pointed elsewhere")
        << Swap::DroppedLinkMoved << CopyReason::SourceReplaced;
    QTest::newRow("folder now a link") << Swap::FolderToLink << CopyReason::DestinationReplaced;
    QTest::newRow("folder now another folder")
        << Swap::FolderToOtherFolder << CopyReason::DestinationReplaced;
}

// What stood at the paths is recorded as the drop and the choice of the folder
// do; then the world changes before the copy.
void TestFileCopy::swappedSinceChosen()
{
    QFETCH(Swap, swap);
    QFETCH(CopyReason, reason);
    Sandbox box;
    QVERIFY(makeFolder(box.path("public")));
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(makeFolder(box.path("elsewhere")));
    QVERIFY(write(box.path("private.txt"), "secret", 0600));
    QVERIFY(write(box.path("public/report.txt"), "public"));
    QVERIFY(write(box.path("public/other.txt"), "other"));
    QByteArray dropped = box.path("public/report.txt");
    if (swap == Swap::DroppedLink || swap == Swap::DroppedLinkMoved) {
        dropped = box.path("public/link.txt");
        if (!makeSymlink("report.txt", dropped) && kWindows)
            QSKIP(kNoLinks);
    }
    FileCopy::Options options;
    QVERIFY(regularFileIdentity(dropped, &options.source));
    QCOMPARE(options.source.viaLink, dropped.endsWith("link.txt"));
    const FileIdentity folder = folderId(box.path("dst"));
    QVERIFY(folder.isKnown());
    options.expectedDevice = folder.device;
    options.expectedInode = folder.inode;

    switch (swap) {
    case Swap::None:
    case Swap::DroppedLink:
        break;
    case Swap::SourceToLink:
    case Swap::DroppedLinkMoved:
        QVERIFY(removeFile(dropped));
        if (!makeSymlink(box.path("private.txt"), dropped) && kWindows)
            QSKIP(kNoLinks);
        break;
    case Swap::SourceToOtherFile:
        QVERIFY(renamePath(box.path("public/other.txt"), dropped));
        break;
    case Swap::FolderToLink:
        QVERIFY(renamePath(box.path("dst"), box.path("dst.old")));
        if (!makeSymlink(box.path("elsewhere"), box.path("dst")) && kWindows)
            QSKIP(kNoLinks);
        break;
    case Swap::FolderToOtherFolder:
        QVERIFY(renamePath(box.path("dst"), box.path("dst.old")));
        QVERIFY(makeFolder(box.path("dst")));
        break;
    }
    FileCopy::Control control;
    const FileCopy::Result result =
        FileCopy::copyIntoFolder(dropped, box.path("dst"), control, options);
    QCOMPARE(result.reason, reason);
    QCOMPARE(control.bytesDone.load(), reason == CopyReason::None ? 6 : 0);
    QCOMPARE(listing(box.path("elsewhere")), QList<QByteArray>{});
    const QList<QByteArray> written = listing(box.path("dst"));
    if (reason == CopyReason::None) {
        QCOMPARE(written, QList<QByteArray>{RawPath::fileName(dropped)});
        QCOMPARE(read(join(box.path("dst"), written.first())), QByteArray("public"));
    } else {
        QCOMPARE(written, QList<QByteArray>{});
    }
}

void TestFileCopy::sparseStaysSparse()
{
#ifdef Q_OS_WIN
    QSKIP("POSIX-only: holes");
#else
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    // Holes before, between and after two 4 KiB pieces of data, 1 GiB in all.
    const QByteArray source = box.path("sparse.img");
    const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray data = pattern(4096, 's');
    QCOMPARE(::pwrite(fd, data.constData(), 4096, qint64(64) << 20), ssize_t(4096));
    QCOMPARE(::pwrite(fd, data.constData(), 4096, qint64(512) << 20), ssize_t(4096));
    QVERIFY(::ftruncate(fd, qint64(1) << 30) == 0);
    ::close(fd);

    const FileCopy::Result result = copy(source, box.path("dst"));
    QVERIFY2(result.ok(), reasonName(result.reason));
    struct stat in = {}, out = {};
    QVERIFY(::stat(source.constData(), &in) == 0);
    QVERIFY(::stat(box.path("dst/sparse.img").constData(), &out) == 0);
    QCOMPARE(out.st_size, in.st_size);
    QVERIFY2(out.st_blocks * 512 < (1 << 20), qPrintable(QString::number(out.st_blocks)));
    const int copied = ::open(box.path("dst/sparse.img").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(copied >= 0);
    QByteArray back(4096, Qt::Uninitialized);
    for (qint64 offset : {qint64(64) << 20, qint64(512) << 20}) {
        QCOMPARE(::pread(copied, back.data(), 4096, offset), ssize_t(4096));
        QVERIFY(back == data);
        QCOMPARE(::pread(copied, back.data(), 4096, offset + 4096), ssize_t(4096));
        QVERIFY(back == QByteArray(4096, '\0'));
    }
    ::close(copied);
#endif
}

void TestFileCopy::staleTempsAreRemoved()
{
#ifdef Q_OS_WIN
    // A copy in progress holds its temporary file open without sharing it.
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("a.txt"), "new"));
    for (const char *name : {".tolvane-Stale1", ".tolvane-InUse1", ".tolvane-Probe1-a.txt"})
        QVERIFY(write(box.path("dst/") + name, "left over"));
    QVERIFY(::SetFileAttributesW(native(box.path("dst/.tolvane-Stale1")).c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    const HANDLE inUse =
        ::CreateFileW(native(box.path("dst/.tolvane-InUse1")).c_str(), GENERIC_WRITE,
                      FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(inUse != INVALID_HANDLE_VALUE);

    const FileCopy::Result result = copy(box.path("a.txt"), box.path("dst"), false);
    ::CloseHandle(inUse);
    QVERIFY(result.ok());
    QCOMPARE(listing(box.path("dst")), (QList<QByteArray>{".tolvane-InUse1", "a.txt"}));
#else
    QFile machine(QStringLiteral("/etc/machine-id"));
    if (!machine.open(QIODevice::ReadOnly))
        QSKIP("no machine id");
    const QByteArray ours = ".tolvane-" + machine.read(8) + '-';
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("a.txt"), "new"));
    for (const char *tag : {"Stale1", "InUse1", "Probe1-a.txt"})
        QVERIFY(write(box.path("dst/" + ours + tag), "left over"));
    // The folder of a name probe a hard stop left, with its empty file.
    QVERIFY(makeFolder(box.path("dst/" + ours + "Probe2")));
    QVERIFY(write(box.path("dst/" + ours + "Probe2/CON.txt"), ""));
    const QByteArray foreign = ".tolvane-00000000-Other1";
    QVERIFY(write(box.path("dst/" + foreign), "another machine's"));
    // A copy in progress holds a lock on its temporary file.
    const int inUse = ::open(box.path("dst/" + ours + "InUse1").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(inUse >= 0);
    QVERIFY(::flock(inUse, LOCK_EX) == 0);

    const FileCopy::Result result = copy(box.path("a.txt"), box.path("dst"), false);
    ::close(inUse);
    QVERIFY(result.ok());
    QCOMPARE(listing(box.path("dst")), (QList<QByteArray>{foreign, ours + "InUse1", "a.txt"}));
#endif
}

namespace {
// mkdir for paths longer than one call takes: one level at a time.
QByteArray makeDeepFolder(const QByteArray &root, int levels, char c)
{
#ifdef Q_OS_WIN
    QByteArray path = root;
    for (int i = 0; i < levels; ++i) {
        path += '/' + QByteArray(200, c);
        if (!makeFolder(path))
            return {};
    }
    return path;
#else
    int dir = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray path = root;
    const QByteArray name(200, c);
    for (int i = 0; i < levels && dir >= 0; ++i) {
        if (::mkdirat(dir, name.constData(), 0755) != 0) {
            ::close(dir);
            return {};
        }
        const int next = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
        path += '/' + name;
    }
    if (dir < 0)
        return {};
    ::close(dir);
    return path;
#endif
}
} // namespace

void TestFileCopy::longPaths()
{
    Sandbox box;
    // Wine keeps a Windows path within the host's 4,096 bytes; 2,400 is still
    // far past MAX_PATH.
    const int levels = kWindows ? 12 : 25;
    const QByteArray from = makeDeepFolder(box.root(), levels, 'a');
    const QByteArray to = makeDeepFolder(box.root(), levels, 'b');
    QVERIFY(from.size() > levels * 200 && to.size() > levels * 200);
    const QByteArray source = from + "/long.txt";
#ifdef Q_OS_WIN
    QVERIFY(write(source, "deep"));
#else
    const int fd = RawPath::open(source, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "deep", 4), ssize_t(4));
    ::close(fd);
#endif
    QVERIFY(RawPath::isQueueableFile(source));
    QVERIFY(RawPath::isExistingFolder(to));
    QVERIFY(!RawPath::isExistingFolder(source));
    QCOMPARE(DestinationProbe::inspect(to).reason, CopyReason::None);

    const FileCopy::Result result = copy(source, to);
    QVERIFY2(result.ok(), reasonName(result.reason));
    QCOMPARE(result.target, to + "/long.txt");
#ifdef Q_OS_WIN
    QCOMPARE(read(result.target), QByteArray("deep"));
#else
    const int copied = RawPath::open(result.target, O_RDONLY | O_CLOEXEC);
    QVERIFY(copied >= 0);
    char back[8] = {};
    QCOMPARE(::read(copied, back, sizeof back), ssize_t(4));
    ::close(copied);
    QCOMPARE(QByteArray(back), QByteArray("deep"));
#endif
}

enum class Held
{
    Source,         // opened by a program that shares no reading
    Target,         // opened by a program that shares no deleting (a scanner's look)
    ReadOnlyTarget, // not held: read-only, and replaced as on Linux
    Writer,         // the source opened for writing, sharing reading (a download)
};

// What the holder does once the copy waits for it.
enum class Meanwhile
{
    Nothing,
    LetsGo,  // closes its handle
    Writes,  // appends to the source through its handle
    Removed, // the user removes the row (or closes the window): the copy is cancelled
};

void TestFileCopy::heldByAnotherProgram_data()
{
    QTest::addColumn<Held>("held");
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<CopyReason>("reason");
    QTest::newRow("source locked") << Held::Source << Meanwhile::Nothing << CopyReason::SourceInUse;
    QTest::newRow("target held past the wait")
        << Held::Target << Meanwhile::Nothing << CopyReason::TargetInUse;
    QTest::newRow("target held for a moment")
        << Held::Target << Meanwhile::LetsGo << CopyReason::None;
    QTest::newRow("target held, row removed")
        << Held::Target << Meanwhile::Removed << CopyReason::Cancelled;
    QTest::newRow("read-only target")
        << Held::ReadOnlyTarget << Meanwhile::Nothing << CopyReason::None;
    QTest::newRow("source open for writing, quiet")
        << Held::Writer << Meanwhile::Nothing << CopyReason::SourceInUse;
    QTest::newRow("source written by its writer")
        << Held::Writer << Meanwhile::Writes << CopyReason::SourceChanged;
    QTest::newRow("source closed by its writer")
        << Held::Writer << Meanwhile::LetsGo << CopyReason::None;
    QTest::newRow("source open for writing, row removed")
        << Held::Writer << Meanwhile::Removed << CopyReason::Cancelled;
}

// What another program's open handle means for a copy on Windows: a brief
// hold is waited out, a lasting one fails with its reason, and a source that
// may still be written is never copied.
void TestFileCopy::heldByAnotherProgram()
{
#ifndef Q_OS_WIN
    QSKIP("Windows-only: files held open without sharing");
#else
    QFETCH(Held, held);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(CopyReason, reason);
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("a.txt"), pattern(300000)));
    QVERIFY(write(box.path("dst/a.txt"), "old target", held == Held::ReadOnlyTarget ? 0444 : 0644));
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (held == Held::Source)
        handle = ::CreateFileW(native(box.path("a.txt")).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    else if (held == Held::Target)
        handle = ::CreateFileW(native(box.path("dst/a.txt")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    else if (held == Held::Writer)
        handle = ::CreateFileW(native(box.path("a.txt")).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(held == Held::ReadOnlyTarget || handle != INVALID_HANDLE_VALUE);
    const auto letGo = qScopeGuard([&] {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    });

    FileCopy::Control control;
    FileCopy::Options options;
    int pauses = 0;
    options.whileHeld = [&] {
        if (++pauses > 1)
            return;
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::LetsGo:
            ::CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
            break;
        case Meanwhile::Writes: {
            DWORD written = 0;
            ::SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_END);
            ::WriteFile(handle, "more", 4, &written, nullptr);
            break;
        }
        case Meanwhile::Removed:
            control.cancel = true;
            break;
        }
    };
    const FileCopy::Result result =
        FileCopy::copyIntoFolder(box.path("a.txt"), box.path("dst"), control, options);
    QCOMPARE(result.reason, reason);
    QCOMPARE(int(result.status), int(reason == CopyReason::None        ? Status::Copied
                                     : reason == CopyReason::Cancelled ? Status::Cancelled
                                                                       : Status::Failed));
    // Held files were waited for, the others not; a change or a cancel ends the wait.
    if (held == Held::Source || held == Held::ReadOnlyTarget)
        QCOMPARE(pauses, 0);
    else if (meanwhile == Meanwhile::Nothing)
        QVERIFY(pauses > 1);
    else
        QCOMPARE(pauses, 1);
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>{"a.txt"});
    QCOMPARE(read(box.path("dst/a.txt")), result.ok() ? pattern(300000) : QByteArray("old target"));
#endif
}

void TestFileCopy::busyTarget_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<CopyReason>("reason");
    QTest::newRow("busy past the wait") << Meanwhile::Nothing << CopyReason::TargetInUse;
    QTest::newRow("busy for a moment") << Meanwhile::LetsGo << CopyReason::None;
    QTest::newRow("busy, row removed") << Meanwhile::Removed << CopyReason::Cancelled;
}

// A target Linux reports busy (on a Windows share, the server's sharing
// violation: a program there looking at the file) is waited out as on
// Windows. Here a file mounted over the target is busy the same way.
void TestFileCopy::busyTarget()
{
#ifdef Q_OS_WIN
    QSKIP("Linux-only: Windows has its rows in heldByAnotherProgram");
#else
    QFETCH(Meanwhile, meanwhile);
    QFETCH(CopyReason, reason);
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    QVERIFY(write(box.path("a.txt"), pattern(300000)));
    QVERIFY(write(box.path("dst/a.txt"), "old target"));
    QVERIFY(write(box.path("cover"), "cover"));
    const QByteArray target = box.path("dst/a.txt");
    if (::mount(box.path("cover").constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("cannot mount a file over another here (needs root)");
    bool mounted = true;
    const auto unmount = [&] {
        if (mounted)
            ::umount2(target.constData(), MNT_DETACH);
        mounted = false;
    };
    const auto cleanup = qScopeGuard(unmount);

    FileCopy::Control control;
    FileCopy::Options options;
    int pauses = 0;
    options.whileHeld = [&] {
        if (++pauses > 1)
            return;
        if (meanwhile == Meanwhile::LetsGo)
            unmount();
        else if (meanwhile == Meanwhile::Removed)
            control.cancel = true;
    };
    const FileCopy::Result result =
        FileCopy::copyIntoFolder(box.path("a.txt"), box.path("dst"), control, options);
    unmount();
    QCOMPARE(result.reason, reason);
    if (meanwhile == Meanwhile::Nothing)
        QVERIFY(pauses > 1);
    else
        QCOMPARE(pauses, 1);
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>{"a.txt"});
    QCOMPARE(read(target), result.ok() ? pattern(300000) : QByteArray("old target"));
#endif
}

// A virus scanner or indexer opens each new file in the destination for a
// moment, sharing no deletion; each copy of the same name meets the last one
// held and waits it out. The next copy starts as soon as the scanner looks at
// the file the last one made, as a drop of the same name a tick later would.
void TestFileCopy::scannerLooksAtEachNewFile()
{
#ifndef Q_OS_WIN
    QSKIP("Windows-only: a scanner's look holds the file");
#else
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    OtherProgram scanner(
        {QStringLiteral("scan"), windowsPath(box.path("dst")), QStringLiteral("300")});
    QVERIFY(scanner.started());
    QTRY_VERIFY_WITH_TIMEOUT(scanner.seen("watching") == 1, 30000);
    int pauses = 0;
    FileCopy::Options options;
    options.whileHeld = [&] { ++pauses; };
    for (char round = 0; round < 3; ++round) {
        QVERIFY(write(box.path("same.txt"), pattern(100000, round)));
        FileCopy::Control control;
        const FileCopy::Result result =
            FileCopy::copyIntoFolder(box.path("same.txt"), box.path("dst"), control, options);
        QVERIFY2(result.ok(), reasonName(result.reason));
        // The scanner has looked: held it, or found it busy while the copy still had it open.
        QTRY_VERIFY_WITH_TIMEOUT(
            scanner.seen("held same.txt") + scanner.seen("busy same.txt") > round, 10000);
    }
    QCOMPARE(read(box.path("dst/same.txt")), pattern(100000, 2));
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>{"same.txt"});
    qInfo("the copies paused %d times for the scanner", pauses);
#endif
}

// A download still being written (16 KiB every 200 ms, shared for reading) is
// not copied half: it fails as changed, and once complete it is copied whole.
void TestFileCopy::downloadStillBeingWritten()
{
#ifndef Q_OS_WIN
    QSKIP("Windows-only: a writer's open handle shows there");
#else
    Sandbox box;
    QVERIFY(makeFolder(box.path("dst")));
    const QByteArray file = box.path("download.bin");
    OtherProgram download({QStringLiteral("download"), windowsPath(file), QStringLiteral("16384"),
                           QStringLiteral("200"), QStringLiteral("20")});
    QVERIFY(download.started());
    QTRY_VERIFY_WITH_TIMEOUT(download.seen("wrote 32768") == 1, 30000);
    const FileCopy::Result half = copy(file, box.path("dst"));
    QCOMPARE(half.reason, CopyReason::SourceChanged);
    QCOMPARE(listing(box.path("dst")), QList<QByteArray>{});

    QTRY_VERIFY_WITH_TIMEOUT(download.seen("done") == 1, 60000);
    const FileCopy::Result whole = copy(file, box.path("dst"));
    QVERIFY2(whole.ok(), reasonName(whole.reason));
    QCOMPARE(read(box.path("dst/download.bin")).size(), 20 * 16384);
    QCOMPARE(read(box.path("dst/download.bin")), read(file));
#endif
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
