#include "core/RawPath.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <sys/stat.h>
#endif

namespace RawPath {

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
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString toUser(const QByteArray &path)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(path);
#else
    return QFile::decodeName(path);
#endif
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

QByteArray fromTypedFolder(const QString &typedText, const QByteArray &home)
{
    // Spaces around a typed or pasted path are not part of it.
    const QString typed = typedText.trimmed();
    if (typed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QList<QByteArray> paths = fromUriList(typed.toUtf8());
        if (paths.size() == 1)
            return paths.first();
    }
    const QByteArray path = expandHome(fromUser(typed), home);
    if (path.isEmpty() || home.isEmpty() || QDir::isAbsolutePath(typed) || path != fromUser(typed))
        return path;
    return (home.endsWith('/') ? home.chopped(1) : home) + '/' + path;
}

static bool isSeparator(char c)
{
#ifdef Q_OS_WIN
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

bool isFolderSyntax(const QByteArray &path)
{
    qsizetype end = path.size();
    if (path.endsWith("..") && end > 2)
        end -= 2;
    else if (path.endsWith('.') && end > 1)
        end -= 1;
    return end > 0 && end <= path.size() && isSeparator(path.at(end - 1));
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
    const QFileInfo info(toUser(path));
    return info.exists() && info.isFile();
}

bool isExistingFolder(const QByteArray &path)
{
    return !path.isEmpty() && QFileInfo(toUser(path)).isDir();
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
#endif

} // namespace RawPath
