/*
 * Reads a path's identity on POSIX systems: both public lookups share one routine that opens the
 * path without following a link, reopens it following the link if it was one, checks the kind,
 * then takes device, inode, owner and file-system type from that same descriptor. Since every fact
 * comes from one open descriptor, a swap at the path between the steps cannot mix two files. A
 * file system whose type equals kFuseMagic is marked as renumbering its files.
 */
#include "core/FileIdentity.h"

#include "core/Fd.h"
#include "core/RawPath.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

using FileCopy::Fd;

namespace {

constexpr long kFuseMagic = 0x65735546;

bool identify(const QByteArray &path, bool wantFolder, FileIdentity *identity, unsigned long *error)
{
    *identity = {};
    const auto failed = [error](int err) {
        if (error)
            *error = static_cast<unsigned long>(err);
        return false;
    };
    // An embedded NUL would end the path early at the system call, so it would name a different
    // file.
    if (path.isEmpty() || path.contains('\0'))
        return failed(ENOENT);
    // The path itself first: a link is followed, and remembered as dropped.
    Fd fd(RawPath::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st = {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return failed(errno);
    if (S_ISLNK(st.st_mode)) {
        identity->viaLink = true;
        fd.reset(RawPath::open(path, O_PATH | O_CLOEXEC));
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
            return failed(errno);
    }
    if (wantFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return failed(wantFolder ? ENOTDIR : EINVAL);
    identity->device = quint64(st.st_dev);
    identity->inode = quint64(st.st_ino);
    identity->owner = qint64(st.st_uid);
    struct statfs fs = {};
    // A failed fstatfs counts as keeping ids, so the stricter rule applies when the type cannot be
    // read.
    identity->stableIds = ::fstatfs(fd.get(), &fs) != 0 || long(fs.f_type) != kFuseMagic;
    return true;
}

} // namespace

bool regularFileIdentity(const QByteArray &path, FileIdentity *identity)
{
    return identify(path, false, identity, nullptr);
}

bool folderIdentity(const QByteArray &path, FileIdentity *identity, unsigned long *error)
{
    return identify(path, true, identity, error);
}

bool fileSystemKeepsIds(const QByteArray &path)
{
    const Fd fd(RawPath::open(path, O_PATH | O_CLOEXEC));
    struct statfs fs = {};
    return !fd.valid() || ::fstatfs(fd.get(), &fs) != 0 || long(fs.f_type) != kFuseMagic;
}
