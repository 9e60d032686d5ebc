/*
 * Tells whether a path names a regular file and, off Windows, records its device and inode and
 * whether a link was followed to reach it; on Windows the identity stays empty.
 */
#include "core/FileIdentity.h"

#include "core/RawPath.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

bool regularFileIdentity(const QByteArray &path, FileIdentity *identity)
{
    *identity = {};
#ifdef Q_OS_WIN
    return RawPath::isQueueableFile(path);
#else
    if (path.isEmpty())
        return false;
    struct stat st = {};
    if (!RawPath::stat(path, &st, false))
        return false;
    // The first look reports the link itself; a second stat follows it, so the kind and numbers
    // are the target's.
    if (S_ISLNK(st.st_mode)) {
        identity->viaLink = true;
        if (!RawPath::stat(path, &st))
            return false;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    identity->device = quint64(st.st_dev);
    identity->inode = quint64(st.st_ino);
    return true;
#endif
}
