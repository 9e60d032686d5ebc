#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;
class QUrl;
#ifndef Q_OS_WIN
struct stat;
#endif

// File-system paths travel as the exact bytes the file system uses: a name
// that is not valid UTF-8 must survive from the drop to the copy unchanged.
namespace RawPath {

// From URLs, URI lists and drops (RawPathUris.cpp).

// The local path of a file URL as raw bytes; empty for any other URL, for a
// file on another host and for a relative file URL.
QByteArray fromUrl(const QUrl &url);

// The local paths in a text/uri-list (RFC 2483), in order.
QList<QByteArray> fromUriList(const QByteArray &list);

// The local paths of all file URLs in a drop or on the clipboard, in delivery
// order: text/uri-list (also KDE's form, cut or not), else GNOME's
// x-special/gnome-copied-files, else whatever URLs the platform offers.
QList<QByteArray> fromMimeData(const QMimeData *mime);

// The first `count` local paths of fromMimeData(), found without going through
// the rest of the list: a drag of 100,000 names is answered from its first few.
QList<QByteArray> firstPaths(const QMimeData *mime, qsizetype count);

// The files a paste brings, as a drop of them would: fromMimeData(), or where
// the clipboard holds only text, the paths of a text that is nothing but
// file URLs.
QList<QByteArray> fromClipboard(const QMimeData *mime);

// Byte paths, their parts and their display (RawPath.cpp).

// A path that can only name a folder, from its spelling alone (a trailing
// separator), without asking the file system.
bool isFolderSyntax(const QByteArray &path);

// A human-readable form of a raw path, for display only (and the log), with the
// system's own separators.
QString display(const QByteArray &path);

// Raw bytes of a path the user typed or picked in a dialog. On Windows, where
// names are UTF-16, the bytes are always UTF-8 (never the ANSI code page).
QByteArray fromUser(const QString &path);

// The path as Qt's file classes and dialogs take it; fromUser() undone.
QString toUser(const QByteArray &path);

// `~` and `~/x` as a shell reads them: below `home`. Other paths are returned as they are.
QByteArray expandHome(const QByteArray &path, const QByteArray &home);

// A folder the user typed: a local file URL means its path, `~` and a
// relative path are taken below `home` (the working folder of a desktop
// program is nothing its user sees), and on Windows a drive-relative `C:` or
// `D:备份` the drive's root (`C:\`, `D:\备份`). Empty stays empty;
// whitespace around the path, and one pair of quotes around it, are not part of it.
QByteArray fromTypedFolder(const QString &typed, const QByteArray &home);

// The part of the path after its last separator.
QByteArray fileName(const QByteArray &path);

// destination + separator (unless it already ends in one) + file name of source.
QByteArray targetPath(const QByteArray &destinationFolder, const QByteArray &source);

// Regular file, or a link that resolves to one.
bool isQueueableFile(const QByteArray &path);

// An existing folder (links to folders included).
bool isExistingFolder(const QByteArray &path);

#ifndef Q_OS_WIN
// Walking long paths (RawPathLong_posix.cpp).
// open() and stat() for paths of any length: a path longer than the system
// takes in one call (PATH_MAX) is walked folder by folder with openat().
int open(const QByteArray &path, int flags, unsigned mode = 0);
bool stat(const QByteArray &path, struct ::stat *st, bool followLinks = true);
#endif

} // namespace RawPath
