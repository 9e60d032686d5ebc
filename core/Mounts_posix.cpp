/*
 * Reads /proc/self/mountinfo into a map from mount points to their "major:minor" keys, plus the
 * set of folders that lie above a mount point, and answers lookups on a path from its spelling
 * alone. snapshot() parses the table again only when poll reports the kernel's change mark, and
 * does so under the mutex. Each Snapshot holds its own shared, unchanging Data, so its lookups
 * need no lock. PathWalk resolves a path one component at a time with lstat and readlink. It steps
 * over mount points, and folders leading to them, straight from the table, and stops before an
 * lstat on any mount other than the charged one.
 */
#include "core/Mounts.h"

#include "core/Log.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

struct MountTable::Data
{
    QHash<QByteArray, QByteArray> points; // mount point -> key; the last mounted wins
    QSet<QByteArray> leading;             // folders with a mount point below them
    // Key of "/" as a mount point; empty when the table read had no line for "/".
    QByteArray rootKey;
};

// The kernel marks an open /proc/self/mountinfo with POLLPRI|POLLERR once the
// mounts of this process's namespace change; asking clears the mark.
struct MountTable::Watch
{
    int fd = -1;
    ~Watch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool changed() const
    {
        // A zero timeout makes this a check, not a wait; snapshot() only calls it once fd is open.
        pollfd p{fd, POLLPRI, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }
    QByteArray readAll() const
    {
        QByteArray all;
        // The file stays open for the watch, so each reading rewinds it first; a failed seek
        // yields an empty table.
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return all;
        char buffer[65536];
        // Reads until end of file (0) or an error other than EINTR; an error part way keeps what
        // was read so far.
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            all.append(buffer, n);
        }
        return all;
    }
};

namespace {

constexpr int MaxLinks = 40; // as the kernel allows in one path

// Blanks, tabs, newlines and backslashes in a mount point come escaped as octal.
QByteArray unescapeMountPoint(const QByteArray &field)
{
    // Most points have no escape and are returned without building a copy.
    if (!field.contains('\\'))
        return field;
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Needs three bytes after the backslash: "/mnt/a\040b" reads "040" as octal 32, a blank,
        // giving "/mnt/a b". A backslash without three readable octal digits is kept as it is.
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}

// "/a/b" for "/a/b/c", "/" for "/a" and "/".
QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A slash at index 0 ("/a") or no slash at all gives "/".
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    // Keeps "/" from doubling: joined("/", "a") is "/a", joined("/a", "b") is "/a/b".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Absolute, without ".", "..", doubled or trailing separators: most dropped
// paths are, and need no rebuilding.
bool isClean(const QByteArray &path)
{
    if (!path.startsWith('/'))
        return false;
    if (path.size() == 1)
        return true;
    if (path.endsWith('/') || path.contains("//"))
        return false;
    // "." or ".." as a whole component.
    for (qsizetype dot = path.indexOf("/."); dot >= 0; dot = path.indexOf("/.", dot + 2)) {
        // For "/a/./b" the dot is at 2, and byte 4 is '/', so the path is not clean; "/a/.hidden"
        // passes because a name follows the dot.
        const qsizetype after = dot + 2;
        if (after == path.size() || path.at(after) == '/')
            return false;
        if (path.at(after) == '.' && (after + 1 == path.size() || path.at(after + 1) == '/'))
            return false;
    }
    return true;
}

QByteArray currentFolder()
{
    // When getcwd fails (for example, a folder longer than PATH_MAX), "/" is used; building from
    // constData stops at the first NUL, which trims the buffer.
    QByteArray cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), size_t(cwd.size())))
        return QByteArrayLiteral("/");
    return QByteArray(cwd.constData());
}

std::shared_ptr<MountTable::Data> parse(const QByteArray &table)
{
    auto data = std::make_shared<MountTable::Data>();
    for (const QByteArray &line : table.split('\n')) {
        // id parent major:minor root point options...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        // Field 2 holds "major:minor" and field 4 the mount point; lines with fewer fields, or
        // points not starting with '/', are skipped.
        const QByteArray point = unescapeMountPoint(fields.at(4));
        if (!point.startsWith('/'))
            continue;
        // insert replaces the key on a repeated point, so the line read last for a point wins.
        data->points.insert(point, fields.at(2));
        // Every ancestor up to "/" is recorded: the point "/mnt/usb" adds "/mnt" and "/".
        for (QByteArray folder = point; folder != "/";) {
            folder = parentOf(folder);
            data->leading.insert(folder);
        }
    }
    data->rootKey = data->points.value(QByteArrayLiteral("/"));
    return data;
}

} // namespace

MountTable::MountTable() : m_watch(std::make_unique<Watch>())
{
    // Opened once and kept open; if it fails, the first snapshot parses an empty table and no
    // change is ever seen.
    m_watch->fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_watch->fd < 0)
        qCWarning(lcWorkers) << "cannot read the mount table:" << qt_error_string(errno);
}

MountTable::~MountTable() = default;

MountTable::Snapshot MountTable::snapshot()
{
    QMutexLocker lock(&m_mutex);
    // The first call always reads; later calls read only when the kernel has marked a change, and
    // each reading is counted.
    if (!m_data || (m_watch->fd >= 0 && m_watch->changed())) {
        m_data = parse(m_watch->fd >= 0 ? m_watch->readAll() : QByteArray());
        ++m_readings;
    }
    Snapshot snapshot;
    // The snapshot shares this Data, and a later reading replaces m_data without touching
    // snapshots already handed out.
    snapshot.d = m_data;
    return snapshot;
}

int MountTable::readings() const
{
    QMutexLocker lock(&m_mutex);
    return m_readings;
}

QByteArray MountTable::keyOfDevice(quint64 device)
{
    // Device major 8, minor 1 gives "8:1", the form mountinfo uses in its third field.
    return QByteArray::number(major(dev_t(device))) + ':' +
           QByteArray::number(minor(dev_t(device)));
}

QByteArray MountTable::lexicalAbsolute(const QByteArray &path)
{
    if (isClean(path))
        return path;
    // A relative path is put under the current folder; ".." at the root stays there, so "/../a"
    // gives "/a".
    const QByteArray full = path.startsWith('/') ? path : currentFolder() + '/' + path;
    QList<QByteArray> kept;
    for (const QByteArray &part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    // When nothing is kept, the result is "/".
    return '/' + kept.join('/');
}

QByteArray MountTable::Snapshot::pointKey(const QByteArray &path) const
{
    return d->points.value(path);
}

bool MountTable::Snapshot::leadsToMount(const QByteArray &path) const
{
    // A mount point is in `leading` only if something is mounted below it, so both sets are
    // checked.
    return d->leading.contains(path) || d->points.contains(path);
}

QByteArray MountTable::Snapshot::keyOf(const QByteArray &path) const
{
    // The nearest folder up the path that is a mount point.
    for (QByteArray folder = lexicalAbsolute(path);; folder = parentOf(folder)) {
        const auto it = d->points.constFind(folder);
        if (it != d->points.cend())
            return *it;
        if (folder == "/")
            return d->rootKey;
    }
}

QList<QByteArray> MountTable::Snapshot::keysOf(const QList<QByteArray> &paths) const
{
    QList<QByteArray> keys;
    keys.reserve(paths.size());
    // A drop is mostly one folder: each folder is looked up once, and its
    // names are asked whether they are mount points only if mounts lie below it.
    struct Folder
    {
        QByteArray key;
        bool holdsMounts = false;
    };
    QHash<QByteArray, Folder> folders;
    QByteArray lastName;
    Folder last;
    // Names in one folder reuse the last folder's entry; a folder seen earlier is found in
    // `folders`. Only a folder in `leading` can hold a mount point among its names, so only then
    // is the full path looked up as a point.
    for (const QByteArray &path : paths) {
        const QByteArray full = lexicalAbsolute(path);
        // "/" has no parent folder to look up.
        if (full == "/") {
            keys.append(d->rootKey);
            continue;
        }
        const qsizetype slash = full.lastIndexOf('/');
        const QByteArrayView folder =
            slash <= 0 ? QByteArrayView("/") : QByteArrayView(full).first(slash);
        if (folder != lastName) {
            lastName = folder.toByteArray();
            const auto known = folders.constFind(lastName);
            last = known != folders.cend() ? *known
                                           : Folder{keyOf(lastName), d->leading.contains(lastName)};
            folders.insert(lastName, last);
        }
        const auto point = last.holdsMounts ? d->points.constFind(full) : d->points.cend();
        keys.append(point != d->points.cend() ? *point : last.key);
    }
    return keys;
}

PathWalk PathWalk::of(const QByteArray &path, const MountTable::Snapshot &table)
{
    PathWalk walk;
    // A relative path starts from the current folder; the components are stored in reverse, so
    // takeLast() yields the next one. ".." is kept, for walkOn to handle.
    walk.prefix = path.startsWith('/') ? QByteArrayLiteral("/") : currentFolder();
    walk.mount = table.keyOf(walk.prefix);
    const QList<QByteArray> parts = path.split('/');
    walk.remaining.reserve(parts.size());
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->isEmpty() && *it != ".")
            walk.remaining.append(*it);
    }
    return walk;
}

PathWalk PathWalk::child(const QByteArray &name) const
{
    PathWalk walk = *this;
    // Prepending puts `name` after everything still remaining; the link flag and the file found
    // describe the parent's walk, so they are cleared.
    walk.remaining.prepend(name);
    walk.lastWasLink = false;
    walk.regularFile.reset();
    return walk;
}

PathWalk::End PathWalk::walkOn(const QByteArray &charged, const MountTable::Snapshot &table)
{
    // With nothing left to follow, the prefix is "/" or a folder an earlier walk reached.
    bool knownFolder = remaining.isEmpty(); // "/" or a folder walked to before
    while (!remaining.isEmpty()) {
        const QByteArray name = remaining.takeLast();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            // `prefix` holds no link: its parent is the folder ".." leads to.
            prefix = parentOf(prefix);
            mount = table.keyOf(prefix);
            knownFolder = true;
            continue;
        }
        const QByteArray next = joined(prefix, name);
        // Entering a mount point changes `mount` from the table, without asking either file
        // system.
        if (const QByteArray point = table.pointKey(next); !point.isEmpty()) {
            prefix = next;
            mount = point;
            knownFolder = true;
            continue;
        }
        // A folder above a mount point is known to exist, and stays on the current mount.
        if (table.leadsToMount(next)) {
            prefix = next;
            knownFolder = true;
            continue;
        }
        // The lstat would touch `mount`, not `charged`: the name is put back so that a walk
        // charged to `mount` can go on from here.
        if (mount != charged) {
            remaining.append(name);
            return End::OtherMount;
        }
        struct stat st = {};
        // lstat does not follow a final link, so links are read here one at a time. A missing
        // name, a failed call or a path of PATH_MAX or more ends as Unknown.
        if (next.size() >= PATH_MAX || ::lstat(next.constData(), &st) != 0) {
            remaining.append(name);
            return End::Unknown;
        }
        if (S_ISLNK(st.st_mode)) {
            // Set only when the link is the path's final component, and kept through any further
            // links in that chain.
            lastWasLink = lastWasLink || remaining.isEmpty();
            // Some file systems report a link size of 0, hence at least 256 bytes; a readlink that
            // fills the whole buffer ends as Unknown.
            QByteArray target(qMax<qsizetype>(st.st_size, 255) + 1, '\0');
            const ssize_t n = ::readlink(next.constData(), target.data(), size_t(target.size()));
            // `links` persists across walkOn calls, so more than 40 links in one walk end as
            // Unknown.
            if (++links > MaxLinks || n <= 0 || n >= target.size()) {
                remaining.append(name);
                return End::Unknown;
            }
            target.truncate(n);
            // An absolute target restarts at "/"; a relative one resolves from the link's folder,
            // which `prefix` still holds.
            if (target.startsWith('/')) {
                prefix = QByteArrayLiteral("/");
                mount = table.keyOf(prefix);
            }
            const QList<QByteArray> parts = target.split('/');
            // With remaining [f] and target "x/y", remaining becomes [f, y, x], so x is taken
            // next.
            for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
                if (!it->isEmpty() && *it != ".")
                    remaining.append(*it);
            }
            // A target of only "/" or "." leaves nothing to follow, and the prefix is then a
            // folder already known.
            knownFolder = remaining.isEmpty();
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !remaining.isEmpty()) {
            remaining.append(name);
            return End::Unknown; // the kernel says why: not a folder
        }
        prefix = next;
        knownFolder = false;
        // Only a regular file as the final component keeps its device, inode and owner from this
        // lstat, together with the link flag.
        if (remaining.isEmpty() && S_ISREG(st.st_mode)) {
            regularFile = FileIdentity{quint64(st.st_dev), quint64(st.st_ino), lastWasLink,
                                       qint64(st.st_uid), true};
        }
    }
    // KnownFolder when the last step came from the table, or nothing was walked; Resolved when the
    // last step was an lstat.
    return knownFolder ? End::KnownFolder : End::Resolved;
}
