#include "core/FileCopy.h"

#include "core/DestinationFileSystem.h"
#include "core/Fd.h"
#include "core/HoldWait.h"
#include "core/Log.h"
#include "core/RawPath.h"
#include "core/TempFiles.h"
#include "core/WindowsNames.h"

#include <QElapsedTimer>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace FileCopy {
namespace {

// One call copies a chunk; its size follows the rate, so that a call takes
// about a tenth of a second: a thin link (64 KiB/s) still shows progress
// several times a second, a fast disk gets large calls.
constexpr qint64 kMaxChunk = qint64{8} << 20; // also the write-back window
constexpr qint64 kMinChunk = qint64{16} << 10;
constexpr qint64 kFirstChunk = qint64{64} << 10;
constexpr qint64 kGrowBelowMs = 50;
constexpr qint64 kShrinkAboveMs = 250;
constexpr size_t kBufferSize = size_t{1} << 20; // read/write fallback

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A call the file system does not offer for this file; not a fault of the copy.
bool unsupported(int err)
{
    return err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS || err == EINVAL || err == ENOTTY ||
           err == EXDEV || err == EBADF || err == EPERM || err == ETXTBSY;
}

// The name as the list shows it, for destinations that store only Unicode
// names; empty when the raw bytes are already UTF-8 or do not decode.
QByteArray unicodeName(const QByteArray &name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(name); // decodes only when converted
    if (!utf8.hasError())
        return {};
    const QString shown = RawPath::display(name);
    return shown.contains(QChar::ReplacementCharacter) ? QByteArray() : shown.toUtf8();
}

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
        if (openSource() && openFolder() && checkTarget() && checkRoom() && createTemp() &&
            copyData() && sourceUnchanged() && finishFile() && putInPlace())
            m_result = {Status::Copied, CopyReason::None, 0};
        at(Side::None);
        m_result.target = RawPath::targetPath(m_folder, m_name);
        return m_result;
    }

private:
    bool openSource();
    bool openFolder();
    bool checkTarget();
    bool checkRoom();
    bool createTemp();
    bool copyData();
    bool sourceUnchanged();
    bool finishFile();
    bool putInPlace();

    // Parts of the steps.
    enum class NameCheck
    {
        Taken,
        Refused,
        Failed
    };
    NameCheck checkName(const QByteArray &name);
    int probeName(const QByteArray &name);
    enum class Outcome
    {
        Done,
        NotDone,
        Failed
    };
    Outcome cloneWhole();
    bool extendTo(qint64 length);
    bool copyRange(qint64 offset, qint64 end);
    bool startWriteBack(qint64 offset, qint64 length);
    bool onSameFileSystem();
    bool isConfirmedFolder(const struct stat &folder);
    bool namesAllowed(const QByteArray &name);
    void keepTimeAfterRename();
    void noteMetadata(const char *what, int err);
    void checkTimeKept();

    bool fail(CopyReason reason, int err = 0);
    bool sourceError(int err);
    bool folderError(int err);
    bool destinationError(int err);
    bool cancelled() { return fail(CopyReason::Cancelled); }
    // The side the next calls wait on; each change is a step the watcher sees.
    void at(Side side)
    {
        m_control.side = side;
        ++m_control.steps;
    }
    bool freshStat(struct stat *st);
    void adaptChunk(qint64 moved, qint64 tookMs);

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
    struct stat m_dirStat = {};
    DestinationFileSystem m_fs{-1};
    Fd m_out;
    TempName m_temp{m_dir}; // after m_dir: removed while the folder is still open
    bool m_anonymous = false;
    int m_nameError = EILSEQ; // why the folder refused the name
    bool m_sourceRemote = false;
    qint64 m_chunk = kFirstChunk;
    bool m_useCopyRange = true;
    bool m_useSyncRange = true;
    qint64 m_pendingOffset = 0; // the range whose write-back was started last
    qint64 m_pendingLength = 0;
    qint64 m_end = 0;          // where the source's data ended
    bool m_endedEarly = false; // the source read shorter than its size
    qint64 m_storedTime = -1;  // the modification time (s) the temporary file had, once read
    std::vector<char> m_buffer;
    Result m_result;
};

bool Copier::fail(CopyReason reason, int err)
{
    // Whatever failed after a cancel (often EINTR from the interrupting signal) was the cancel.
    if (m_control.cancel || reason == CopyReason::Cancelled)
        m_result = {Status::Cancelled, CopyReason::Cancelled, 0};
    else
        m_result = {Status::Failed, reason, err};
    return false;
}

bool Copier::sourceError(int err)
{
    return fail(reasonForError(err, ErrorSite::Source), err);
}

bool Copier::folderError(int err)
{
    return fail(reasonForError(err, ErrorSite::Folder), err);
}

bool Copier::destinationError(int err)
{
    return fail(reasonForError(err, ErrorSite::Destination, m_fs.remote), err);
}

bool Copier::openSource()
{
    at(Side::Source);
    // A link at the path is followed only if the user dropped one: a link put
    // there since points at a file the user never chose (another user's swap).
    const FileIdentity &dropped = m_options.source;
    const bool noLink = dropped.isKnown() && !dropped.viaLink;
    // O_NONBLOCK so that a FIFO cannot hang the open.
    const int openFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noLink ? O_NOFOLLOW : 0);
    m_in.reset(retry([&] { return RawPath::open(m_source, openFlags); }));
    if (!m_in.valid()) {
        if (errno == ELOOP && noLink)
            return fail(CopyReason::SourceReplaced, errno);
        return sourceError(errno);
    }
    struct statfs fs = {};
    m_sourceRemote =
        ::fstatfs(m_in.get(), &fs) == 0 && DestinationFileSystem::remoteType(long(fs.f_type));
    if (!freshStat(&m_sourceStat))
        return sourceError(errno);
    const quint64 device = quint64(m_sourceStat.st_dev), inode = quint64(m_sourceStat.st_ino);
    if (dropped.isKnown() && !dropped.sameFile(device, inode)) {
        const bool renumbered = !dropped.stableIds;
        if (!S_ISREG(m_sourceStat.st_mode) ||
            !dropped.mayBe(device, qint64(m_sourceStat.st_uid), m_options.takeSourceAsItIsNow)) {
            qCWarning(lcCopy).noquote()
                << "not copied:" << RawPath::display(m_source)
                << "is another file than the one dropped: device" << device << "inode" << inode
                << "owner" << m_sourceStat.st_uid << "instead of device" << dropped.device
                << "inode" << dropped.inode << "owner" << dropped.owner;
            return fail(CopyReason::SourceReplaced);
        }
        qCInfo(lcCopy).noquote() << "taking" << RawPath::display(m_source)
                                 << (renumbered
                                         ? "as renumbered by its file system: inode"
                                         : "as it is now (saved again since the drop?): inode")
                                 << inode << "instead of" << dropped.inode;
    }
    if (!S_ISREG(m_sourceStat.st_mode))
        return fail(CopyReason::SourceNotRegular);
    const int flags = ::fcntl(m_in.get(), F_GETFL);
    if (flags == -1 || ::fcntl(m_in.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return sourceError(errno);
    return true;
}

bool Copier::openFolder()
{
    at(Side::Destination);
    // Everything below is relative to this descriptor, so the folder cannot change under us.
    m_dir.reset(retry([&] { return RawPath::open(m_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!m_dir.valid()) {
        const int err = errno;
        struct stat path = {};
        // O_DIRECTORY answers ENOTDIR for a file at the path and for a path through one.
        if (err == ENOTDIR && RawPath::stat(m_folder, &path) && !S_ISDIR(path.st_mode))
            return fail(CopyReason::DestinationNotFolder, err);
        return folderError(err);
    }
    if (::fstat(m_dir.get(), &m_dirStat) != 0)
        return folderError(errno);
    m_fs = DestinationFileSystem(m_dir.get());
    return isConfirmedFolder(m_dirStat);
}

// The folder opened (or now at the path) is the one the user confirmed: on the
// same file system (a share unmounted leaves its empty mount point), and the
// same folder there (not one put at the path since, nor a link to another).
bool Copier::isConfirmedFolder(const struct stat &folder)
{
    if (m_options.expectedDevice == 0)
        return true;
    if (quint64(folder.st_dev) != m_options.expectedDevice)
        return fail(CopyReason::DestinationUnavailable);
    if (m_options.expectedInode != 0 && quint64(folder.st_ino) != m_options.expectedInode) {
        qCWarning(lcCopy).noquote()
            << "not written:" << RawPath::display(m_folder) << "is another folder than the one"
            << "confirmed: inode" << folder.st_ino << "instead of" << m_options.expectedInode;
        return fail(CopyReason::DestinationReplaced);
    }
    if (m_options.expectedInode == 0 && m_options.expectedOwner >= 0 &&
        qint64(folder.st_uid) != m_options.expectedOwner) {
        qCWarning(lcCopy).noquote() << "not written:" << RawPath::display(m_folder) << "belongs to"
                                    << folder.st_uid << "instead of" << m_options.expectedOwner;
        return fail(CopyReason::DestinationReplaced);
    }
    return true;
}

// The source's attributes from the file system itself: a network file system
// (NFS, SMB, FUSE) answers fstat() from the kernel's cache, which a forced
// statx passes by.
bool Copier::freshStat(struct stat *st)
{
    if (::fstat(m_in.get(), st) != 0)
        return false;
#ifdef STATX_BASIC_STATS
    if (!m_sourceRemote)
        return true;
    struct statx fresh = {};
    if (::statx(m_in.get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
                STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BLOCKS, &fresh) != 0)
        return true; // the cached answer is all there is
    if (fresh.stx_mask & STATX_SIZE)
        st->st_size = off_t(fresh.stx_size);
    if (fresh.stx_mask & STATX_BLOCKS)
        st->st_blocks = blkcnt_t(fresh.stx_blocks);
    if (fresh.stx_mask & STATX_MTIME)
        st->st_mtim = {time_t(fresh.stx_mtime.tv_sec), long(fresh.stx_mtime.tv_nsec)};
    if (fresh.stx_mask & STATX_CTIME)
        st->st_ctim = {time_t(fresh.stx_ctime.tv_sec), long(fresh.stx_ctime.tv_nsec)};
#endif
    return true;
}

bool Copier::checkTarget()
{
    struct stat sourceLink = {};
    if (!RawPath::stat(m_source, &sourceLink, false))
        return sourceError(errno);
    at(Side::Destination);
    // Destinations that store only Unicode names refuse the raw bytes of a legacy
    // (GBK) name; such a file is stored under the name the list shows.
    const QByteArray unicode = unicodeName(m_name);
    for (const QByteArray &name : {m_name, unicode}) {
        if (name.isEmpty())
            continue;
        if (!namesAllowed(name))
            return false;
        struct stat target = {};
        if (::fstatat(m_dir.get(), name.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            if (err == EILSEQ || err == EINVAL) {
                m_nameError = err;
                continue;
            }
            // SFTP answers a lookup of a name longer than the server takes with a bad message.
            if (err != ENOENT && name.size() > m_fs.nameMax && !m_fs.windowsNames)
                return fail(CopyReason::NameTooLong, err);
            if (err != ENOENT)
                return destinationError(err);
            const NameCheck check = checkName(name);
            if (check == NameCheck::Refused)
                continue;
            if (check == NameCheck::Failed)
                return false;
        } else {
            if (sameInode(target, sourceLink) ||
                (!S_ISLNK(target.st_mode) && sameInode(target, m_sourceStat)))
                return fail(CopyReason::SameFile);
            if (S_ISDIR(target.st_mode))
                return fail(CopyReason::TargetIsFolder, EISDIR);
            // A device node, FIFO or socket is not a file the user asked to replace.
            if (!S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode))
                return fail(CopyReason::TargetNotReplaceable);
        }
        if (name != m_name)
            qCInfo(lcCopy).noquote()
                << "the destination refuses the bytes of" << RawPath::display(m_source)
                << "as a name; stored as" << QString::fromUtf8(name);
        m_name = name;
        return true;
    }
    return fail(CopyReason::NameRefused, m_nameError);
}

// Names a file system Windows reads must not have, whatever the driver here
// takes: a device name (CON, aux.txt) cannot be opened there, and a name over
// 255 UTF-16 units not listed.
bool Copier::namesAllowed(const QByteArray &name)
{
    if (!m_fs.windowsNames)
        return true;
    if (WindowsNames::isReserved(name))
        return fail(CopyReason::NameReserved);
    if (WindowsNames::utf16Length(name) > 255)
        return fail(CopyReason::NameTooLong, ENAMETOOLONG);
    return true;
}

// Whether the folder takes a new file of this name, found before any data is
// written: FAT, exFAT, NTFS and SMB refuse \ : * ? " < > | and control
// characters, some answering ENOENT or EPERM, and count length in their own units.
Copier::NameCheck Copier::checkName(const QByteArray &name)
{
    if (m_fs.native)
        return NameCheck::Taken; // any bytes; the lookup already checked the length
    const int err = probeName(name);
    if (err == 0)
        return NameCheck::Taken;
    m_nameError = err;
    if (err == EILSEQ)
        return NameCheck::Refused;
    if (err == ENAMETOOLONG) {
        fail(CopyReason::NameTooLong, err);
        return NameCheck::Failed;
    }
    // Refused for the name, or for the folder? A plain name tells.
    const int plain = probeName({});
    if (plain != 0) {
        struct stat folder = {};
        if (plain == ENOENT && ::fstat(m_dir.get(), &folder) == 0 && folder.st_nlink > 0)
            fail(CopyReason::DestinationCannotCreate, plain);
        else
            destinationError(plain);
        return NameCheck::Failed;
    }
    // Longer than the file system says it takes, and refused: too long, whatever
    // the answer was (SFTP's is a bad message, fusefat's EPERM).
    if (name.size() > m_fs.nameMax && !m_fs.windowsNames) {
        fail(CopyReason::NameTooLong, err);
        return NameCheck::Failed;
    }
    return NameCheck::Refused;
}

// Creates and removes an empty file of exactly this name, in a hidden folder
// made for the purpose: every rule the file system has for a name (characters,
// device names, length in bytes or in UTF-16 units) meets the name itself, and
// the target's name is never taken, not even for a moment. An empty name asks
// whether the folder takes new files at all. 0 if taken, else the errno of the
// refusal.
int Copier::probeName(const QByteArray &name)
{
    const auto createAndRemove = [this](int folder, const QByteArray &file) {
        const int fd = retry([&] {
            return ::openat(folder, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            0600);
        });
        if (fd < 0)
            return errno;
        ::close(fd);
        ::unlinkat(folder, file.constData(), 0);
        return 0;
    };
    const QByteArray file = name.isEmpty() ? QByteArrayLiteral("probe") : name;
    QByteArray holder;
    int made = -1;
    for (int attempt = 0; attempt < kNameAttempts && made != 0; ++attempt) {
        holder = tempPrefix() + randomTag();
        made = retry([&] { return ::mkdirat(m_dir.get(), holder.constData(), 0700); });
        if (made != 0 && errno != EEXIST)
            break;
    }
    if (made != 0) {
        // A folder that takes files but no folders: the name in place, removed at once.
        return createAndRemove(m_dir.get(), name.isEmpty() ? tempPrefix() + randomTag() : name);
    }
    const Fd inside(
        ::openat(m_dir.get(), holder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    int err = errno;
    if (inside.valid()) {
        // Held while in use, so a sweep by another copy leaves it alone.
        ::flock(inside.get(), LOCK_EX | LOCK_NB);
        err = createAndRemove(inside.get(), file);
    }
    ::unlinkat(m_dir.get(), holder.constData(), AT_REMOVEDIR);
    return err;
}

bool Copier::checkRoom()
{
    const Capacity capacity =
        m_options.capacity ? m_options.capacity(m_dir.get()) : m_fs.capacity(m_dir.get());
    const qint64 size = m_sourceStat.st_size;
    if (capacity.maxFileSize >= 0 && size > capacity.maxFileSize)
        return fail(CopyReason::FileTooLarge, EFBIG);
    // A sparse source needs room for its data only where the destination keeps holes
    // (where it does not, sizing the file first finds out); a copy within btrfs or XFS
    // may share all of its blocks.
    const qint64 needed = qMin(size, qint64(m_sourceStat.st_blocks) * 512);
    if (capacity.freeBytes >= 0 && needed > capacity.freeBytes &&
        !(m_fs.reflinks && onSameFileSystem()))
        return fail(CopyReason::DestinationFull, ENOSPC);
    return true;
}

bool Copier::onSameFileSystem()
{
    struct statfs a = {}, b = {};
    return ::fstatfs(m_in.get(), &a) == 0 && ::fstatfs(m_dir.get(), &b) == 0 &&
           a.f_type == b.f_type && std::memcmp(&a.f_fsid, &b.f_fsid, sizeof a.f_fsid) == 0;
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
    // Only named temporary files can be left behind (an unnamed one has a name for
    // a moment before its rename), so only folders that need them are searched.
    if (!m_anonymous && m_options.removeStaleTemps)
        removeStaleTemps(m_dir.get(), m_folder);
    if (!m_anonymous && !m_temp.claim([&](const char *name) {
            m_out.reset(retry([&] {
                return ::openat(m_dir.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            }));
            return m_out.valid();
        })) {
        // The folder is there (it is open) but takes no new file of any name: /proc, sysfs.
        struct stat folder = {};
        if (errno == ENOENT && ::fstat(m_dir.get(), &folder) == 0 && folder.st_nlink > 0)
            return fail(CopyReason::DestinationCannotCreate, ENOENT);
        return destinationError(errno);
    }
    // Held until the file is renamed or removed: the sign that it is in use.
    ::flock(m_out.get(), LOCK_EX | LOCK_NB);
    return true;
}

bool Copier::copyData()
{
    at(Side::Destination);
    const qint64 size = m_sourceStat.st_size;
    m_control.bytesTotal = size;
    // Files such as those in /proc claim to be empty; read them to the end.
    if (size == 0)
        return copyRange(0, -1);
    switch (cloneWhole()) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::NotDone:
        break;
    }
    // Only the data: holes stay holes where the destination keeps them. One that
    // keeps none (exFAT) allocates the whole size here, and says now if it cannot.
    if (!m_fs.native && qint64(m_sourceStat.st_blocks) * 512 < size &&
        retry([&] { return ::ftruncate(m_out.get(), size); }) != 0 && !unsupported(errno))
        return destinationError(errno);
    for (qint64 offset = 0; offset < size;) {
        qint64 data = ::lseek(m_in.get(), offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole to the end
        if (data < 0)
            data = offset; // no hole map: all data
        qint64 hole = ::lseek(m_in.get(), data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        if (!copyRange(data, hole))
            return false;
        if (m_endedEarly)
            break;
        offset = hole;
    }
    // A file may read shorter than its size says (sysfs); keep what was read. One
    // that shrank while it was copied is found by the check after the copy.
    const qint64 length = m_endedEarly ? m_end : size;
    if (!extendTo(length))
        return false;
    m_control.bytesDone = length;
    return true;
}

// A hole at the end of the source leaves the copy short so far.
bool Copier::extendTo(qint64 length)
{
    struct stat out = {};
    if (::fstat(m_out.get(), &out) != 0)
        return destinationError(errno);
    if (out.st_size == length)
        return true; // some FUSE drivers (fusefat) refuse any ftruncate
    if (retry([&] { return ::ftruncate(m_out.get(), length); }) == 0)
        return true;
    if (!unsupported(errno))
        return destinationError(errno);
    const char zero = 0;
    if (retry([&] { return ::pwrite(m_out.get(), &zero, 1, length - 1); }) == 1)
        return true;
    return destinationError(errno);
}

// btrfs and XFS share the blocks of the whole file at once (a reflink).
Copier::Outcome Copier::cloneWhole()
{
#ifdef FICLONE
    if (!m_fs.reflinks)
        return Outcome::NotDone;
    at(Side::Both);
    const int cloned = retry([&] { return ::ioctl(m_out.get(), FICLONE, m_in.get()); });
    at(Side::Destination);
    if (cloned != 0) {
        if (unsupported(errno))
            return Outcome::NotDone;
        destinationError(errno);
        return Outcome::Failed;
    }
    m_end = m_sourceStat.st_size;
    m_control.bytesDone = m_sourceStat.st_size;
    return Outcome::Done;
#else
    return Outcome::NotDone;
#endif
}

// Copies [offset, end) of the source to the same place in the temporary file
// (end -1: to the end of the source), in chunks, watching for a cancel.
bool Copier::copyRange(qint64 offset, qint64 end)
{
    // The temporary file's position follows the copy, so its progress shows from outside.
    if (::lseek(m_out.get(), offset, SEEK_SET) < 0)
        return destinationError(errno);
    QElapsedTimer clock;
    while (end < 0 || offset < end) {
        if (m_control.cancel)
            return cancelled();
        const qint64 chunk = end < 0 ? m_chunk : qMin(m_chunk, end - offset);
        clock.start();
        if (m_options.beforeSourceRead) {
            at(Side::Source);
            m_options.beforeSourceRead(offset);
            if (m_control.cancel)
                return cancelled();
        }
        ssize_t n = -1;
#ifdef __linux__
        if (m_useCopyRange && end >= 0) {
            at(Side::Both);
            loff_t in = offset;
            n = retry([&] {
                return ::copy_file_range(m_in.get(), &in, m_out.get(), nullptr, size_t(chunk), 0);
            });
            if (n < 0 && !unsupported(errno))
                return destinationError(errno);
            if (n < 0)
                m_useCopyRange = false;
        }
#endif
        if (n < 0) {
            if (m_buffer.empty())
                m_buffer.resize(kBufferSize);
            const size_t want = size_t(qMin<qint64>(chunk, qint64(m_buffer.size())));
            at(Side::Source);
            n = retry([&] { return ::pread(m_in.get(), m_buffer.data(), want, offset); });
            if (n < 0)
                return sourceError(errno);
            at(Side::Destination);
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = retry([&] {
                    return ::write(m_out.get(), m_buffer.data() + written, size_t(n - written));
                });
                if (w <= 0)
                    return destinationError(w < 0 ? errno : EIO);
                written += w;
            }
        }
        if (n == 0) {
            m_endedEarly = end >= 0;
            break;
        }
        at(Side::Destination);
        if (!startWriteBack(offset, n))
            return false;
        offset += n;
        m_end = offset;
        m_control.bytesDone = offset;
        adaptChunk(n, clock.elapsed());
    }
    return true;
}

void Copier::adaptChunk(qint64 moved, qint64 tookMs)
{
    // Only a full call says how fast the link is; a short one ended at a hole or the end.
    if (tookMs < kGrowBelowMs && moved >= m_chunk)
        m_chunk = qMin(m_chunk * 2, kMaxChunk);
    else if (tookMs > kShrinkAboveMs)
        m_chunk = qMax(m_chunk / 2, kMinChunk);
}

// Keeps write-back going without letting gigabytes of dirty pages pile up (a slow
// stick's progress then tracks the device): start this range, then wait for the
// one before, which has been writing while this one was copied.
bool Copier::startWriteBack(qint64 offset, qint64 length)
{
#ifdef __linux__
    if (!m_useSyncRange)
        return true;
    if (::sync_file_range(m_out.get(), offset, length, SYNC_FILE_RANGE_WRITE) != 0) {
        if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP)
            return destinationError(errno);
        m_useSyncRange = false;
        return true;
    }
    if (m_pendingLength > 0 &&
        ::sync_file_range(m_out.get(), m_pendingOffset, m_pendingLength,
                          SYNC_FILE_RANGE_WAIT_BEFORE) != 0 &&
        errno != EINTR)
        return destinationError(errno);
    m_pendingOffset = offset;
    m_pendingLength = length;
#else
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
    return true;
}

// A source written to while it was copied may have given a mix of old and new
// data: such a copy is not one of the file and fails.
bool Copier::sourceUnchanged()
{
    at(Side::Source);
    // More data past the size the copy began with: still being written (a download).
    if (!m_endedEarly && m_sourceStat.st_size > 0) {
        char byte = 0;
        const ssize_t more =
            retry([&] { return ::pread(m_in.get(), &byte, 1, off_t(m_sourceStat.st_size)); });
        if (more < 0)
            return sourceError(errno);
        if (more > 0) {
            qCWarning(lcCopy).noquote() << RawPath::display(m_source) << "grew while it was copied";
            return fail(CopyReason::SourceChanged);
        }
    }
    // sshfs answers from a cache of its own, for about 20 s, which only
    // opening the file refreshes.
    if (m_sourceRemote) {
        const Fd again(retry(
            [&] { return RawPath::open(m_source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
        Q_UNUSED(again);
    }
    struct stat after = {};
    if (!freshStat(&after))
        return sourceError(errno);
    if (after.st_size != m_sourceStat.st_size || !sameTime(after.st_mtim, m_sourceStat.st_mtim) ||
        !sameTime(after.st_ctim, m_sourceStat.st_ctim)) {
        qCWarning(lcCopy).noquote()
            << RawPath::display(m_source) << "changed while it was copied: size"
            << m_sourceStat.st_size << "→" << after.st_size << ", modified"
            << m_sourceStat.st_mtim.tv_sec << "→" << after.st_mtim.tv_sec;
        return fail(CopyReason::SourceChanged);
    }
    return true;
}

// The data must be complete and on the disk; the permission bits and times are
// kept as well as the destination can store them (FAT, exFAT, NTFS and shares
// refuse or round them).
bool Copier::finishFile()
{
    at(Side::Destination);
    if (::fchmod(m_out.get(), m_sourceStat.st_mode & 0777) != 0) {
        if (!unsupported(errno))
            return destinationError(errno);
        noteMetadata("permission bits", errno);
    }
    const struct timespec times[2] = {m_sourceStat.st_atim, m_sourceStat.st_mtim};
    if (::futimens(m_out.get(), times) != 0) {
        if (!unsupported(errno))
            return destinationError(errno);
        noteMetadata("modification time", errno);
    }
    if (retry([&] { return ::fsync(m_out.get()); }) != 0)
        return destinationError(errno);
    checkTimeKept();
    return true;
}

void Copier::noteMetadata(const char *what, int err)
{
    qCInfo(lcCopy).noquote().nospace()
        << "the destination does not store the " << what << " of " << RawPath::display(m_source)
        << " (" << std::strerror(err) << ')';
}

// Rounding to the destination's precision (2 s on FAT, 1 s on exFAT and SFTP) is
// expected; a time outside its range (SFTP wraps after 2106) is worth a note.
void Copier::checkTimeKept()
{
    struct stat copied = {};
    if (::fstat(m_out.get(), &copied) != 0)
        return;
    const qint64 wanted = qint64(m_sourceStat.st_mtim.tv_sec);
    const qint64 kept = qint64(copied.st_mtim.tv_sec);
    m_storedTime = kept;
    if (kept == wanted && copied.st_mtim.tv_nsec == m_sourceStat.st_mtim.tv_nsec)
        return;
    if (qAbs(kept - wanted) < 2) {
        qCDebug(lcCopy).noquote() << "modification time of" << RawPath::display(m_source)
                                  << "rounded by the destination";
        return;
    }
    qCWarning(lcCopy).noquote() << "the destination did not keep the modification time of"
                                << RawPath::display(m_source) << ": wanted" << wanted << "s, stored"
                                << kept << "s";
}

// Some drivers (fusefat) set the modification time to the time of the rename
// once the file is closed, while the kernel's cache still shows the time set
// before: read it from the file system itself, and set it again by name.
void Copier::keepTimeAfterRename()
{
#ifdef STATX_MTIME
    if (m_fs.native || m_storedTime < 0)
        return;
    const auto stored = [&](struct statx *st) {
        return ::statx(m_dir.get(), m_name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                       STATX_MTIME, st) == 0 &&
               (st->stx_mask & STATX_MTIME);
    };
    // What the file had before the rename; a time it could not store at all was noted then.
    const qint64 wanted = m_storedTime;
    struct statx st = {};
    // Within the rounding of FAT (2 s) it was kept.
    if (!stored(&st) || qAbs(qint64(st.stx_mtime.tv_sec) - wanted) < 2)
        return;
    const qint64 reset = qint64(st.stx_mtime.tv_sec);
    const struct timespec times[2] = {m_sourceStat.st_atim, m_sourceStat.st_mtim};
    if (::utimensat(m_dir.get(), m_name.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 &&
        stored(&st) && qAbs(qint64(st.stx_mtime.tv_sec) - wanted) < 2) {
        qCInfo(lcCopy).noquote() << "the destination reset the modification time of"
                                 << RawPath::display(m_source) << "at the rename; set again";
        return;
    }
    qCWarning(lcCopy).noquote() << "the destination did not keep the modification time of"
                                << RawPath::display(m_source) << "after the rename: wanted"
                                << wanted << "s, stored" << reset << "s";
#endif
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
    // The path may lie on another file system by now: a share unmounted, its
    // empty mount point left. A file renamed into the old one would vanish.
    if (m_options.expectedDevice != 0) {
        struct stat now = {};
        if (!RawPath::stat(m_folder, &now))
            return errno == ENOENT ? fail(CopyReason::DestinationUnavailable, errno)
                                   : folderError(errno);
        if (!isConfirmedFolder(now))
            return false;
        if (!sameInode(now, m_dirStat))
            return fail(CopyReason::DestinationReplaced);
    }
    // A target busy on a Windows share (its server's sharing violation: a
    // program there, a scanner or indexer, looking at the file) is waited out
    // as on Windows; locally only a mount point is busy, and stays so.
    HoldWait wait(m_control, m_options, Side::Destination);
    int err = 0;
    for (;;) {
        if (m_control.cancel)
            return cancelled();
        at(Side::Destination);
        // Renamed while still open, so the lock shows the file in use to the end.
        if (retry([&] {
                return ::renameat(m_dir.get(), m_temp.get(), m_dir.get(), m_name.constData());
            }) == 0) {
            err = 0;
            break;
        }
        err = errno;
        if (err != EBUSY || !wait.pause())
            break;
    }
    if (err != 0) {
        if (err == EBUSY)
            return fail(CopyReason::TargetInUse, err);
        struct stat temp = {};
        // A name the checks let through (a reserved one such as CON on NTFS).
        if (err == EINVAL || err == EILSEQ ||
            (err == ENOENT &&
             ::fstatat(m_dir.get(), m_temp.get(), &temp, AT_SYMLINK_NOFOLLOW) == 0))
            return fail(CopyReason::NameRefused, err);
        return destinationError(err);
    }
    if (wait.pauses() > 0)
        qCInfo(lcCopy).noquote() << RawPath::display(RawPath::targetPath(m_folder, m_name))
                                 << "was busy; replaced after" << wait.waitedMs() << "ms";
    m_temp.release();
    if (!m_out.close())
        return destinationError(errno);
    keepTimeAfterRename();
    // The target is in place already, but a rename the folder cannot sync may not
    // survive a crash: that fails the copy, where the file system offers the sync at all.
    if (::fsync(m_dir.get()) != 0 && !unsupported(errno))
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
