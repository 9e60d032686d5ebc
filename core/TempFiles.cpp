/*
 * Builds temporary file names (a per-machine prefix plus a random tag) and sweeps a folder for
 * leftovers that carry the prefix. removeStaleTemps lists the folder through its descriptor and
 * keeps only names that start with tempPrefix(). It removes a regular file, or a probe folder with
 * at most one entry, only after a non-blocking exclusive flock on it succeeds; an entry locked
 * elsewhere is skipped.
 */
#include "core/TempFiles.h"

#include "core/Log.h"
#include "core/RawPath.h"

#include <QList>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace FileCopy {

const QByteArray &tempPrefix()
{
    static const QByteArray prefix = [] {
        // Eight characters, as names written by earlier versions carry.
        QByteArray id = QSysInfo::machineUniqueId().left(8);
        // Without a machine id, a hash of the host name stands in, as eight zero-padded hex
        // digits: a hash of 0x1a2b becomes "00001a2b".
        if (id.size() != 8) { // no machine id (a minimal container)
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            id = QByteArray::number(qHash(QByteArray(host)) & 0xffffffffu, 16)
                     .rightJustified(8, '0');
        }
        return QByteArrayLiteral(".tolvane-") + id + '-';
    }();
    return prefix;
}

QByteArray randomTag()
{
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray tag;
    for (int i = 0; i < 6; ++i)
        tag += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
    return tag;
}

namespace {

// The names in a folder (an open descriptor), without "." and "..".
QList<QByteArray> entries(int folder)
{
    QList<QByteArray> names;
    // Opening "." gives a descriptor of its own, because closedir closes the one fdopendir took,
    // and the caller's `folder` must stay open.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

} // namespace

void removeStaleTemps(int folder, const QByteArray &folderPath)
{
    QList<QByteArray> stale = entries(folder);
    stale.removeIf([](const QByteArray &name) { return !name.startsWith(tempPrefix()); });
    for (const QByteArray &name : std::as_const(stale)) {
        // O_NOFOLLOW skips links, and O_NONBLOCK keeps a FIFO at that name from blocking the open.
        const Fd file(
            ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st = {};
        if (!file.valid() || ::fstat(file.get(), &st) != 0 ||
            (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) ||
            ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // The folder of a name probe: the one empty file it may hold goes with it.
            if (const QList<QByteArray> inside = entries(file.get()); inside.size() <= 1) {
                for (const QByteArray &probe : inside)
                    ::unlinkat(file.get(), probe.constData(), 0);
                ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
            }
            continue;
        }
        if (::unlinkat(folder, name.constData(), 0) == 0)
            qCInfo(lcCopy).noquote() << "removed a temporary file left by an earlier run:"
                                     << RawPath::display(RawPath::targetPath(folderPath, name));
    }
}

} // namespace FileCopy
