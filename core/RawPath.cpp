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

// Qt's file classes, dialogs and drops give "C:/x"; a Windows user reads and
// writes "C:\x", and a path is never shown half in each.
static QString shown(const QString &text)
{
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(text);
#else
    return text;
#endif
}

QString display(const QByteArray &path)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(path);
    if (!utf8.hasError())
        return shown(text);
    // Names from archives made on Chinese Windows are usually GBK.
    QStringDecoder gbk("GB18030", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        QString gbkText = gbk.decode(path);
        if (!gbk.hasError())
            return shown(gbkText);
    }
    return shown(text); // U+FFFD marks the bytes that could not be read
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

// Spaces around a typed or pasted path are not part of it, nor is one pair of
// quotes around the whole: Explorer's "Copy as path" gives "C:\dst", a shell
// or a terminal's drop gives '/tmp/a b'. A name with quotes at both ends is far
// rarer than either; it is still reached by quoting it once more.
static QString unquoted(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= 2 && trimmed.front() == trimmed.back() &&
        (trimmed.front() == QLatin1Char('"') || trimmed.front() == QLatin1Char('\'')))
        return trimmed.mid(1, trimmed.size() - 2);
    return trimmed;
}

#ifdef Q_OS_WIN
static bool isSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

static bool startsWithDrive(const QString &path)
{
    return path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 0x80 &&
           path.at(1) == QLatin1Char(':');
}

// "C:" and "D:备份" name the process's current folder on that drive, and
// "\备份" the root of its current drive: a folder the user never sees (the
// program's own, when started from the Start menu). A user who types them means
// the drive's root, and the drive of their own folders.
static QString fromDriveRelative(const QString &typed, const QByteArray &home)
{
    if (startsWithDrive(typed) && (typed.size() == 2 || !isSlash(typed.at(2))))
        return typed.left(2) + QLatin1Char('\\') + typed.mid(2);
    const QString homeText = toUser(home);
    if (!typed.isEmpty() && isSlash(typed.at(0)) && (typed.size() == 1 || !isSlash(typed.at(1))) &&
        startsWithDrive(homeText))
        return homeText.left(2) + typed;
    return typed;
}
#endif

QByteArray fromTypedFolder(const QString &typedText, const QByteArray &home)
{
    QString typed = unquoted(typedText);
    if (typed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QList<QByteArray> paths = fromUriList(typed.toUtf8());
        if (paths.size() == 1)
            return paths.first();
    }
#ifdef Q_OS_WIN
    typed = fromDriveRelative(typed, home);
#endif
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
