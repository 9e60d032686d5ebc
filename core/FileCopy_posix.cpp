#include "core/FileCopy.h"

#include "core/RawPath.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileCopy {
namespace {

constexpr size_t kCopyChunk = size_t{8} << 20;  // per copy_file_range call
constexpr size_t kBufferSize = size_t{1} << 20; // read/write fallback
constexpr int kNameAttempts = 100;

template <typename Call> auto retryOnEintr(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    // Only reached on failure paths, where the copy is already lost.
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // The descriptor is gone even on EINTR, and the data was synced before.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

// A hidden name in the destination folder, removed unless it was renamed into place.
class TempName
{
public:
    explicit TempName(int folder) : m_folder(folder) {}
    ~TempName()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder, m_name.constData(), 0); // best effort; already failing
    }
    TempName(const TempName &) = delete;
    TempName &operator=(const TempName &) = delete;

    const char *get() const { return m_name.constData(); }
    void set(QByteArray name) { m_name = std::move(name); }
    void release() { m_name.clear(); }

    // Calls create(name) with fresh random names until one is not taken.
    template <typename Create> bool claim(Create create)
    {
        static constexpr char kChars[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            QByteArray name = QByteArrayLiteral(".tolvane-");
            for (int i = 0; i < 6; ++i)
                name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
            if (create(name.constData())) {
                set(std::move(name));
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

private:
    int m_folder;
    QByteArray m_name;
};

Result failed(CopyReason reason, int err = 0)
{
    return {Status::Failed, reason, err};
}

// A failing call on the source's side.
Result sourceFailed(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return failed(CopyReason::SourceMissing, err);
    case EACCES:
    case EPERM:
        return failed(CopyReason::SourceUnreadable, err);
    case ELOOP:
        return failed(CopyReason::SourceLoop, err);
    case ENAMETOOLONG:
        return failed(CopyReason::PathTooLong, err);
    case EIO:
        return failed(CopyReason::SourceReadError, err);
    default:
        return failed(CopyReason::Other, err);
    }
}

// A failing call on the destination's side.
Result destinationFailed(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return failed(CopyReason::DestinationFull, err);
    case EFBIG:
        return failed(CopyReason::FileTooLarge, err);
    case EROFS:
        return failed(CopyReason::DestinationReadOnly, err);
    case EACCES:
    case EPERM:
        return failed(CopyReason::DestinationDenied, err);
    case ENAMETOOLONG:
        return failed(CopyReason::NameTooLong, err);
    case ENOENT:
    case ENOTDIR:
        return failed(CopyReason::DestinationMissing, err);
    case EISDIR:
        return failed(CopyReason::TargetIsFolder, err);
    case EILSEQ:
        return failed(CopyReason::NameRefused, err);
    case EIO:
        return failed(CopyReason::WriteError, err);
    default:
        return failed(CopyReason::Other, err);
    }
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = retryOnEintr([&] { return ::write(fd, data, size); });
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

#ifdef __linux__
// copy_file_range refuses some pairs of files; read/write reports any real error.
bool copyRangeUnsupported(int err)
{
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == EPERM || err == ETXTBSY;
}
#endif

} // namespace

Result copyIntoFolder(const QByteArray &source, const QByteArray &folder, Control &control,
                      const Options &options)
{
    control.bytesDone = 0;
    control.bytesTotal = -1;
    const QByteArray name = RawPath::fileName(source);

    // O_NONBLOCK so that a FIFO cannot hang the open.
    Fd in(retryOnEintr(
        [&] { return ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
    if (!in.valid()) {
        return sourceFailed(errno);
    }
    struct stat sourceStat = {};
    if (::fstat(in.get(), &sourceStat) != 0)
        return sourceFailed(errno);
    if (!S_ISREG(sourceStat.st_mode))
        return failed(CopyReason::SourceNotRegular);
    const int flags = ::fcntl(in.get(), F_GETFL);
    if (flags == -1 || ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return sourceFailed(errno);

    // Everything below is relative to this descriptor, so the folder cannot change under us.
    Fd dir(retryOnEintr(
        [&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!dir.valid()) {
        if (errno == ENOTDIR)
            return failed(CopyReason::DestinationNotFolder, errno);
        return destinationFailed(errno);
    }

    struct stat sourceLink = {};
    if (::lstat(source.constData(), &sourceLink) != 0)
        return sourceFailed(errno);
    struct stat targetStat = {};
    if (::fstatat(dir.get(), name.constData(), &targetStat, AT_SYMLINK_NOFOLLOW) == 0) {
        if (sameInode(targetStat, sourceLink) ||
            (!S_ISLNK(targetStat.st_mode) && sameInode(targetStat, sourceStat)))
            return failed(CopyReason::SameFile);
        if (S_ISDIR(targetStat.st_mode))
            return failed(CopyReason::TargetIsFolder, EISDIR);
    } else if (errno != ENOENT) {
        return destinationFailed(errno);
    }

    Fd out;
    TempName temp(dir.get());
#ifdef O_TMPFILE
    if (options.anonymousTemp) {
        out.reset(retryOnEintr(
            [&] { return ::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }));
        if (!out.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOENT)
            return destinationFailed(errno);
    }
    const bool anonymous = out.valid();
#else
    Q_UNUSED(options);
    const bool anonymous = false;
#endif
    if (!anonymous && !temp.claim([&](const char *tempName) {
            out.reset(retryOnEintr([&] {
                return ::openat(dir.get(), tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            }));
            return out.valid();
        }))
        return destinationFailed(errno);

    control.bytesTotal = sourceStat.st_size;
    qint64 done = 0;
#ifdef __linux__
    bool useCopyRange = true;
    bool useSyncRange = true;
#else
    const bool useCopyRange = false;
#endif
    std::vector<char> buffer;
    for (;;) {
        if (control.cancel)
            return {Status::Cancelled, CopyReason::Cancelled, 0};
        ssize_t n = 0;
#ifdef __linux__
        if (useCopyRange) {
            n = retryOnEintr([&] {
                return ::copy_file_range(in.get(), nullptr, out.get(), nullptr, kCopyChunk, 0);
            });
            // Files such as those in /proc claim to be empty to copy_file_range.
            if ((n < 0 && copyRangeUnsupported(errno)) || (n == 0 && done == 0)) {
                useCopyRange = false;
                continue;
            }
            if (n < 0)
                return destinationFailed(errno);
        }
#endif
        if (!useCopyRange) {
            if (buffer.empty())
                buffer.resize(kBufferSize);
            n = retryOnEintr([&] { return ::read(in.get(), buffer.data(), buffer.size()); });
            if (n < 0)
                return sourceFailed(errno);
            if (!writeAll(out.get(), buffer.data(), size_t(n)))
                return destinationFailed(errno);
        }
        if (n == 0)
            break;
#ifdef __linux__
        // Start writeback now, so the final fsync is short and a cancel is not stuck behind it.
        if (useSyncRange && ::sync_file_range(out.get(), done, n, SYNC_FILE_RANGE_WRITE) != 0) {
            if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP)
                return destinationFailed(errno);
            useSyncRange = false;
        }
#endif
        done += n;
        control.bytesDone = done;
    }

    if (::fchmod(out.get(), sourceStat.st_mode & 0777) != 0)
        return destinationFailed(errno);
    const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    if (::futimens(out.get(), times) != 0)
        return destinationFailed(errno);
    if (::fsync(out.get()) != 0)
        return destinationFailed(errno);

#ifdef O_TMPFILE
    // An unnamed file cannot be renamed over the target directly; give it a hidden name first.
    if (anonymous) {
        const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(out.get());
        if (!temp.claim([&](const char *tempName) {
                return ::linkat(AT_FDCWD, self.constData(), dir.get(), tempName,
                                AT_SYMLINK_FOLLOW) == 0;
            }))
            return destinationFailed(errno);
    }
#endif
    if (!out.close())
        return destinationFailed(errno);
    if (::renameat(dir.get(), temp.get(), dir.get(), name.constData()) != 0)
        return destinationFailed(errno);
    temp.release();
    // The target is in place already; a failure here only means it may not survive a crash.
    if (::fsync(dir.get()) != 0)
        return destinationFailed(errno);
    return {Status::Copied, CopyReason::None, 0};
}

} // namespace FileCopy
