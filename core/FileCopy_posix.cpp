#include "core/FileCopy.h"

#include "core/RawPath.h"

#include <QRandomGenerator>

#include <cerrno>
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
    explicit TempName(const Fd &folder) : m_folder(folder) {}
    ~TempName()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder.get(), m_name.constData(), 0); // best effort; already failing
    }
    TempName(const TempName &) = delete;
    TempName &operator=(const TempName &) = delete;

    const char *get() const { return m_name.constData(); }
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
                m_name = std::move(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

private:
    const Fd &m_folder;
    QByteArray m_name;
};

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#ifdef __linux__
// copy_file_range refuses some pairs of files; read/write reports any real error.
bool copyRangeUnsupported(int err)
{
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
           err == EPERM || err == ETXTBSY;
}
#endif

// One copy, told as the steps it takes. Each step returns false after
// recording why the copy cannot go on; members clean up what is left.
class Copier
{
public:
    Copier(const QByteArray &source, const QByteArray &folder, Control &control,
           const Options &options)
        : m_source(source), m_folder(folder), m_control(control), m_options(options),
          m_name(RawPath::fileName(source))
    {
    }

    Result run()
    {
        m_control.bytesDone = 0;
        m_control.bytesTotal = -1;
        if (openSource() && openFolder() && checkTarget() && createTemp() && copyData() &&
            finishFile() && putInPlace())
            m_result = {Status::Copied, CopyReason::None, 0, {}};
        m_result.target = RawPath::targetPath(m_folder, m_name);
        return m_result;
    }

private:
    bool openSource();
    bool openFolder();
    bool checkTarget();
    bool createTemp();
    bool copyData();
    bool finishFile();
    bool putInPlace();

    bool fail(CopyReason reason, int err = 0);
    bool sourceError(int err);
    bool destinationError(int err);
    bool cancelled() { return fail(CopyReason::Cancelled); }

    // Retries calls a stray signal interrupted, but not one meant to stop the copy.
    template <typename Call> auto retry(Call call)
    {
        decltype(call()) result;
        do {
            result = call();
        } while (result == -1 && errno == EINTR && !m_control.cancel);
        return result;
    }

    const QByteArray m_source;
    const QByteArray m_folder;
    Control &m_control;
    const Options &m_options;
    QByteArray m_name; // the target's name in the folder

    Fd m_in;
    struct stat m_sourceStat = {};
    Fd m_dir;
    Fd m_out;
    TempName m_temp{m_dir}; // after m_dir: removed while the folder is still open
    bool m_anonymous = false;
    Result m_result;
};

bool Copier::fail(CopyReason reason, int err)
{
    // Whatever failed after a cancel (often EINTR from the interrupting signal) was the cancel.
    if (m_control.cancel || reason == CopyReason::Cancelled)
        m_result = {Status::Cancelled, CopyReason::Cancelled, 0, {}};
    else
        m_result = {Status::Failed, reason, err, {}};
    return false;
}

bool Copier::sourceError(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return fail(CopyReason::SourceMissing, err);
    case EACCES:
    case EPERM:
        return fail(CopyReason::SourceUnreadable, err);
    case ELOOP:
        return fail(CopyReason::SourceLoop, err);
    case ENAMETOOLONG:
        return fail(CopyReason::PathTooLong, err);
    case EIO:
        return fail(CopyReason::SourceReadError, err);
    default:
        return fail(CopyReason::Other, err);
    }
}

bool Copier::destinationError(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return fail(CopyReason::DestinationFull, err);
    case EFBIG:
        return fail(CopyReason::FileTooLarge, err);
    case EROFS:
        return fail(CopyReason::DestinationReadOnly, err);
    case EACCES:
    case EPERM:
        return fail(CopyReason::DestinationDenied, err);
    case ENAMETOOLONG:
        return fail(CopyReason::NameTooLong, err);
    case ENOENT:
    case ENOTDIR:
        return fail(CopyReason::DestinationMissing, err);
    case EISDIR:
        return fail(CopyReason::TargetIsFolder, err);
    case EILSEQ:
        return fail(CopyReason::NameRefused, err);
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ESHUTDOWN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECOMM:
    case EREMOTEIO:
        return fail(CopyReason::ConnectionLost, err);
    case EIO:
        return fail(CopyReason::WriteError, err);
    default:
        return fail(CopyReason::Other, err);
    }
}

bool Copier::openSource()
{
    // O_NONBLOCK so that a FIFO cannot hang the open.
    m_in.reset(
        retry([&] { return ::open(m_source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
    if (!m_in.valid())
        return sourceError(errno);
    if (::fstat(m_in.get(), &m_sourceStat) != 0)
        return sourceError(errno);
    if (!S_ISREG(m_sourceStat.st_mode))
        return fail(CopyReason::SourceNotRegular);
    const int flags = ::fcntl(m_in.get(), F_GETFL);
    if (flags == -1 || ::fcntl(m_in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return sourceError(errno);
    return true;
}

bool Copier::openFolder()
{
    // Everything below is relative to this descriptor, so the folder cannot change under us.
    m_dir.reset(
        retry([&] { return ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!m_dir.valid())
        return errno == ENOTDIR ? fail(CopyReason::DestinationNotFolder, errno)
                                : destinationError(errno);
    return true;
}

bool Copier::checkTarget()
{
    struct stat sourceLink = {};
    if (::lstat(m_source.constData(), &sourceLink) != 0)
        return sourceError(errno);
    struct stat target = {};
    if (::fstatat(m_dir.get(), m_name.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || destinationError(errno);
    if (sameInode(target, sourceLink) ||
        (!S_ISLNK(target.st_mode) && sameInode(target, m_sourceStat)))
        return fail(CopyReason::SameFile);
    if (S_ISDIR(target.st_mode))
        return fail(CopyReason::TargetIsFolder, EISDIR);
    // A device node, FIFO or socket is not a file the user asked to replace.
    if (!S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode))
        return fail(CopyReason::TargetNotReplaceable);
    return true;
}

bool Copier::createTemp()
{
#ifdef O_TMPFILE
    if (m_options.anonymousTemp) {
        m_out.reset(retry(
            [&] { return ::openat(m_dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }));
        if (!m_out.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL &&
            errno != ENOENT)
            return destinationError(errno);
    }
    m_anonymous = m_out.valid();
#endif
    if (m_anonymous)
        return true;
    if (m_temp.claim([&](const char *name) {
            m_out.reset(retry([&] {
                return ::openat(m_dir.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            }));
            return m_out.valid();
        }))
        return true;
    // The folder is there (it is open) but takes no new file of any name: /proc, sysfs.
    struct stat folder = {};
    if (errno == ENOENT && ::fstat(m_dir.get(), &folder) == 0 && folder.st_nlink > 0)
        return fail(CopyReason::DestinationCannotCreate, ENOENT);
    return destinationError(errno);
}

bool Copier::copyData()
{
    m_control.bytesTotal = m_sourceStat.st_size;
    qint64 done = 0;
#ifdef __linux__
    bool useCopyRange = true;
    bool useSyncRange = true;
#else
    const bool useCopyRange = false;
#endif
    std::vector<char> buffer;
    for (;;) {
        if (m_control.cancel)
            return cancelled();
        ssize_t n = 0;
#ifdef __linux__
        if (useCopyRange) {
            n = retry([&] {
                return ::copy_file_range(m_in.get(), nullptr, m_out.get(), nullptr, kCopyChunk, 0);
            });
            // Files such as those in /proc claim to be empty to copy_file_range.
            if ((n < 0 && copyRangeUnsupported(errno)) || (n == 0 && done == 0)) {
                useCopyRange = false;
                continue;
            }
            if (n < 0)
                return destinationError(errno);
        }
#endif
        if (!useCopyRange) {
            if (buffer.empty())
                buffer.resize(kBufferSize);
            n = retry([&] { return ::read(m_in.get(), buffer.data(), buffer.size()); });
            if (n < 0)
                return sourceError(errno);
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = retry([&] {
                    return ::write(m_out.get(), buffer.data() + written, size_t(n - written));
                });
                if (w <= 0)
                    return destinationError(w < 0 ? errno : EIO);
                written += w;
            }
        }
        if (n == 0)
            break;
#ifdef __linux__
        // Start writeback now, so the final fsync is short and a cancel is not stuck behind it.
        if (useSyncRange && ::sync_file_range(m_out.get(), done, n, SYNC_FILE_RANGE_WRITE) != 0) {
            if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP)
                return destinationError(errno);
            useSyncRange = false;
        }
#endif
        done += n;
        m_control.bytesDone = done;
    }
    return true;
}

bool Copier::finishFile()
{
    if (::fchmod(m_out.get(), m_sourceStat.st_mode & 0777) != 0)
        return destinationError(errno);
    const struct timespec times[2] = {m_sourceStat.st_atim, m_sourceStat.st_mtim};
    if (::futimens(m_out.get(), times) != 0)
        return destinationError(errno);
    if (retry([&] { return ::fsync(m_out.get()); }) != 0)
        return destinationError(errno);
    return true;
}

bool Copier::putInPlace()
{
#ifdef O_TMPFILE
    // An unnamed file cannot be renamed over the target directly; give it a hidden name first.
    if (m_anonymous) {
        const QByteArray self =
            QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(m_out.get());
        if (!m_temp.claim([&](const char *name) {
                return ::linkat(AT_FDCWD, self.constData(), m_dir.get(), name, AT_SYMLINK_FOLLOW) ==
                       0;
            }))
            return destinationError(errno);
    }
#endif
    if (!m_out.close())
        return destinationError(errno);
    if (::renameat(m_dir.get(), m_temp.get(), m_dir.get(), m_name.constData()) != 0)
        return destinationError(errno);
    m_temp.release();
    // The target is in place already; a failure here only means it may not survive a crash.
    if (::fsync(m_dir.get()) != 0)
        return destinationError(errno);
    return true;
}

} // namespace

Result copyIntoFolderQuietly(const QByteArray &source, const QByteArray &folder, Control &control,
                             const Options &options)
{
    return Copier(source, folder, control, options).run();
}

} // namespace FileCopy
