#include "core/RawPath.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Paths longer than the system takes in one call, walked folder by folder.
namespace RawPath {

namespace {

// The folder holding the last name of a path too long for one call, opened by
// walking it in pieces the system takes; `rest` is what is left of the path
// to use relative to it. -1 with errno set on failure.
int openLongPrefix(const QByteArray &path, QByteArray *rest)
{
    int dir = AT_FDCWD;
    qsizetype pos = 0;
    while (path.size() - pos >= PATH_MAX) {
        const qsizetype cut = path.lastIndexOf('/', pos + PATH_MAX - 2);
        if (cut < pos) {
            if (dir != AT_FDCWD)
                ::close(dir);
            errno = ENAMETOOLONG; // one name longer than any file system takes
            return -1;
        }
        const QByteArray piece = cut == pos ? QByteArrayLiteral("/") : path.mid(pos, cut - pos);
        int next;
        do {
            next = ::openat(dir, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        } while (next < 0 && errno == EINTR);
        if (dir != AT_FDCWD) {
            const int saved = errno;
            ::close(dir);
            errno = saved;
        }
        if (next < 0)
            return -1;
        dir = next;
        pos = cut + 1;
    }
    *rest = path.mid(pos);
    if (rest->isEmpty())
        *rest = QByteArrayLiteral("."); // the path ended in a separator
    return dir;
}

} // namespace

int open(const QByteArray &path, int flags, unsigned mode)
{
    if (path.size() < PATH_MAX)
        return ::open(path.constData(), flags, mode_t(mode));
    QByteArray rest;
    const int dir = openLongPrefix(path, &rest);
    if (dir < 0)
        return -1;
    const int fd = ::openat(dir, rest.constData(), flags, mode_t(mode));
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return fd;
}

bool stat(const QByteArray &path, struct ::stat *st, bool followLinks)
{
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (path.size() < PATH_MAX)
        return ::fstatat(AT_FDCWD, path.constData(), st, flags) == 0;
    QByteArray rest;
    const int dir = openLongPrefix(path, &rest);
    if (dir < 0)
        return false;
    const bool ok = ::fstatat(dir, rest.constData(), st, flags) == 0;
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return ok;
}

} // namespace RawPath
