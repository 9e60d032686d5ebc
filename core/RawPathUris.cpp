#include "core/RawPath.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>

#include <functional>
#include <typeinfo>

// Local paths out of file URLs, URI lists and drops.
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
    const QString local = url.toLocalFile();
    // No name holds a NUL, and "file:name" would resolve against whatever
    // folder we run in.
    if (local.contains(QChar(0)) || !QDir::isAbsolutePath(local))
        return {};
    return fromUser(local);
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

#ifndef Q_OS_WIN
static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The path of a line in the form file managers write, "file:///path" with
// every byte outside printable ASCII encoded, read without making a QUrl (a
// drop of 100,000 names spends most of its time there otherwise). False
// where the line needs QUrl: a host, a query or fragment, a bad escape, a NUL.
static bool plainFileLine(QByteArrayView line, QByteArray *path)
{
    static constexpr QByteArrayView Prefix("file:///");
    if (!line.startsWith(Prefix))
        return false;
    const QByteArrayView encoded = line.sliced(Prefix.size() - 1);
    path->resize(encoded.size());
    char *out = path->data();
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '?' || c == '#')
            return false;
        if (c == '%') {
            const int high = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
            const int low = high >= 0 ? hexValue(encoded[i + 2]) : -1;
            if (low < 0 || (high == 0 && low == 0))
                return false;
            *out++ = char(high * 16 + low);
            i += 2;
        } else {
            *out++ = c;
        }
    }
    path->truncate(out - path->constData());
    return true;
}
#endif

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
        QByteArray path;
#ifndef Q_OS_WIN
        if (!plainFileLine(line, &path))
#endif
            path = fromUrl(urlFromLine(line));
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

QList<QByteArray> fromClipboard(const QMimeData *mime)
{
    QList<QByteArray> files = fromMimeData(mime);
    if (!files.isEmpty() || !mime || !mime->hasText())
        return files;
    // A text that is nothing but file URLs (copied from a browser's address
    // bar, say) names files too; any other text is not taken apart. Blank
    // lines, with or without a carriage return, separate them.
    const QString text = mime->text();
    bool anyUrl = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView url = line.trimmed();
        if (url.isEmpty())
            continue;
        if (!url.startsWith(u"file:", Qt::CaseInsensitive))
            return files;
        anyUrl = true;
    }
    return anyUrl ? fromUriList(text.toUtf8()) : files;
}

} // namespace RawPath
