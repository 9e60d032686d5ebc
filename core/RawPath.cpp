#include "core/RawPath.h"

#include <QFile>
#include <QMimeData>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>

#include <functional>
#include <typeinfo>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace RawPath {

#ifndef Q_OS_WIN
static bool isThisHost(const QString &host)
{
    // RFC 8089: "localhost", or this machine's own name, is a local file.
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}
#endif

QByteArray fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
#ifdef Q_OS_WIN
    // A host there is a share the system reaches itself (\\server\share).
    return QFile::encodeName(url.toLocalFile());
#else
    if (!isThisHost(url.host()))
        return {};
    // toLocalFile() would turn bytes that are not UTF-8 into U+FFFD; the
    // percent-encoded form still carries them.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.contains('\0'))
        return {}; // no file system name holds a NUL; refuse rather than cut
    if (!path.startsWith('/'))
        return {}; // "file:name" would resolve against whatever folder we run in
    return path;
#endif
}

// One line of a URI list as a URL. A line should be ASCII; bytes that are
// not (a sender that did not encode) are encoded here, so that QUrl, which
// reads text as UTF-8, cannot replace them.
static QUrl urlFromLine(QByteArrayView line)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    encoded.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte <= 0x20) {
            encoded.append('%');
            encoded.append(hex[byte >> 4]);
            encoded.append(hex[byte & 0xf]);
        } else {
            encoded.append(c);
        }
    }
    return QUrl::fromEncoded(encoded);
}

// Calls `take` with each local path of a list of URI lines until it returns false.
static bool eachUriLine(QByteArrayView list, const std::function<bool(QByteArray)> &take)
{
    qsizetype start = 0;
    while (start < list.size()) {
        qsizetype end = list.indexOf('\n', start);
        if (end < 0)
            end = list.size();
        QByteArrayView line = list.sliced(start, end - start);
        start = end + 1;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QByteArray path = fromUrl(urlFromLine(line));
        if (!path.isEmpty() && !take(std::move(path)))
            return false;
    }
    return true;
}

static void eachPath(const QMimeData *mime, const std::function<bool(QByteArray)> &take)
{
    if (!mime)
        return;
    const QString UriListFormat = QStringLiteral("text/uri-list");
    const QString GnomeFormat = QStringLiteral("x-special/gnome-copied-files");
    // A QMimeData made in this process holds a text/uri-list as URLs, parsed
    // as it was set: data() would write them all out again. The platform's
    // drop and clipboard data hold the bytes the sending program wrote.
    const bool parsedAlready = typeid(*mime) == typeid(QMimeData);
    if (!parsedAlready && mime->hasFormat(UriListFormat)) {
        // Also KDE's form, cut or not. Read line by line rather than through
        // urls(): the bytes of names that are not UTF-8 survive, and a caller
        // that wants the first few names stops there instead of having
        // 100,000 URLs made.
        const QByteArray data = mime->data(UriListFormat);
        eachUriLine(data, take);
    } else if (mime->hasUrls()) {
        // text/uri-list held as URLs, or URLs the platform offers in a form
        // of its own.
        const QList<QUrl> urls = mime->urls();
        for (const QUrl &url : urls) {
            QByteArray path = fromUrl(url);
            if (!path.isEmpty() && !take(std::move(path)))
                return;
        }
    } else if (mime->hasFormat(GnomeFormat)) {
        // "copy" or "cut" on the first line, then one URI a line. Tolvane
        // copies either way: the user's file stays where it is.
        const QByteArray data = mime->data(GnomeFormat);
        const qsizetype firstEnd = data.indexOf('\n');
        if (firstEnd >= 0)
            eachUriLine(QByteArrayView(data).sliced(firstEnd + 1), take);
    }
}

QList<QByteArray> fromUriList(const QByteArray &list)
{
    QList<QByteArray> paths;
    eachUriLine(list, [&paths](QByteArray path) {
        paths.append(std::move(path));
        return true;
    });
    return paths;
}

QList<QByteArray> fromMimeData(const QMimeData *mime)
{
    QList<QByteArray> paths;
    eachPath(mime, [&paths](QByteArray path) {
        paths.append(std::move(path));
        return true;
    });
    return paths;
}

QList<QByteArray> firstPaths(const QMimeData *mime, qsizetype count)
{
    QList<QByteArray> paths;
    if (count <= 0)
        return paths;
    eachPath(mime, [&paths, count](QByteArray path) {
        paths.append(std::move(path));
        return paths.size() < count;
    });
    return paths;
}

bool isFolderSyntax(const QByteArray &path)
{
    return path.endsWith('/') || path.endsWith("/.") || path.endsWith("/..");
}

QString display(const QByteArray &path)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(path);
    if (!utf8.hasError())
        return text;
    // Names from archives made on Chinese Windows are usually GBK.
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        QString gbkText = gbk.decode(path);
        if (!gbk.hasError())
            return gbkText;
    }
    return text; // U+FFFD marks the bytes that could not be read
}

QByteArray fromUser(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray expandHome(const QByteArray &path, const QByteArray &home)
{
    if (home.isEmpty())
        return path;
    if (path == "~")
        return home;
    if (path.startsWith("~/"))
        return (home.endsWith('/') ? home.chopped(1) : home) + path.mid(1);
    return path;
}

static bool isSeparator(char c)
{
#ifdef Q_OS_WIN
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

QByteArray fileName(const QByteArray &path)
{
    qsizetype i = path.size();
    while (i > 0 && !isSeparator(path.at(i - 1)))
        --i;
    return path.mid(i);
}

QByteArray targetPath(const QByteArray &destinationFolder, const QByteArray &source)
{
    QByteArray target = destinationFolder;
    if (target.isEmpty() || !isSeparator(target.back()))
        target.append('/');
    target.append(fileName(source));
    return target;
}

#ifdef Q_OS_WIN
bool isQueueableFile(const QByteArray &path)
{
    const QFileInfo info(QFile::decodeName(path));
    return info.exists() && info.isFile();
}

bool isExistingFolder(const QByteArray &path)
{
    return !path.isEmpty() && QFileInfo(QFile::decodeName(path)).isDir();
}
#else
bool isQueueableFile(const QByteArray &path)
{
    struct stat st
    {
    };
    return !path.isEmpty() && RawPath::stat(path, &st) && S_ISREG(st.st_mode);
}

bool isExistingFolder(const QByteArray &path)
{
    struct stat st
    {
    };
    return !path.isEmpty() && RawPath::stat(path, &st) && S_ISDIR(st.st_mode);
}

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
#endif

} // namespace RawPath
