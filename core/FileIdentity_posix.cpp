#include "core/FileIdentity.h"

#include "core/RawPath.h"

#include <sys/stat.h>

bool regularFileIdentity(const QByteArray &path, FileIdentity *identity)
{
    *identity = {};
    if (path.isEmpty())
        return false;
    struct stat st = {};
    if (!RawPath::stat(path, &st, false))
        return false;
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
}
