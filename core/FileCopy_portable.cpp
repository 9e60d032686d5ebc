#include "core/FileCopy.h"

#include "core/RawPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace FileCopy {
namespace {

constexpr qint64 kChunk = qint64(1) << 20;

Result ended(Status status, CopyReason reason, int code = 0)
{
    Result result;
    result.status = status;
    result.reason = reason;
    result.errorCode = code;
    return result;
}

Result failed(CopyReason reason)
{
    return ended(Status::Failed, reason);
}

// The errno of the Qt call that just failed: Qt's Unix file engine leaves the
// system call's. Qt's own error codes are no errno values, so elsewhere none.
int lastErrno()
{
#ifdef Q_OS_UNIX
    return errno;
#else
    return 0;
#endif
}

// The reason the errno of the Qt call that just failed gives, or `fallback`
// where there is none.
Result failedAt(ErrorSite site, CopyReason fallback)
{
    const int code = lastErrno();
    return ended(Status::Failed, code ? reasonForError(code, site) : fallback, code);
}

// Qt gives one error for any file it may not create; the errno tells them apart.
Result createRefused()
{
    const int code = lastErrno();
    // The folder is there but takes no new file: /proc, sysfs.
    if (code == ENOENT)
        return ended(Status::Failed, CopyReason::DestinationCannotCreate, code);
    return failedAt(ErrorSite::Destination, CopyReason::DestinationDenied);
}

// Without an errno, Qt tells a full disk apart from other write errors
// (ResourceError), nothing more.
Result writeFailed(const QFileDevice &file)
{
    return failedAt(ErrorSite::Destination, file.error() == QFileDevice::ResourceError
                                                ? CopyReason::DestinationFull
                                                : CopyReason::WriteError);
}

} // namespace

Result copyIntoFolderQuietly(const QByteArray &source, const QByteArray &folder, Control &control,
                             const Options &)
{
    control.bytesDone = 0;
    control.bytesTotal = -1;
    const QFileInfo sourceInfo(RawPath::toUser(source));
    const QFileInfo folderInfo(RawPath::toUser(folder));
    if (!sourceInfo.exists())
        return failed(CopyReason::SourceMissing);
    if (!sourceInfo.isFile())
        return failed(CopyReason::SourceNotRegular);
    if (!folderInfo.exists())
        return failed(CopyReason::DestinationMissing);
    if (!folderInfo.isDir())
        return failed(CopyReason::DestinationNotFolder);

    const QFileInfo target(QDir(folderInfo.filePath()).filePath(sourceInfo.fileName()));
    // Windows file names ignore case.
    if (target.exists() && target.canonicalFilePath().compare(sourceInfo.canonicalFilePath(),
                                                              Qt::CaseInsensitive) == 0)
        return failed(CopyReason::SameFile);
    if (target.isDir() && !target.isSymLink())
        return failed(CopyReason::TargetIsFolder);
    // A device node, FIFO or socket is not a file the user asked to replace.
    if (target.exists() && !target.isFile() && !target.isSymLink())
        return failed(CopyReason::TargetNotReplaceable);

    QFile in(sourceInfo.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return failedAt(ErrorSite::Source, CopyReason::SourceUnreadable);
    // QSaveFile writes through a link at the target; the link must go instead.
    if (target.isSymLink() && !QFile::remove(target.filePath()))
        return failed(CopyReason::TargetNotReplaceable);
    QSaveFile out(target.filePath());
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return createRefused();

    control.bytesTotal = in.size();
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        // An uncommitted QSaveFile removes its temporary file.
        if (control.cancel)
            return ended(Status::Cancelled, CopyReason::Cancelled);
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return failedAt(ErrorSite::Source, CopyReason::SourceReadError);
        if (n == 0)
            break;
        // A short write is not an error yet; the next write reports why.
        for (qint64 written = 0; written < n;) {
            const qint64 w = out.write(buffer.constData() + written, n - written);
            if (w <= 0)
                return writeFailed(out);
            written += w;
        }
        done += n;
        control.bytesDone = done;
    }
    if (!out.commit())
        return writeFailed(out);

    QFile copied(target.filePath());
    if (!copied.open(QIODevice::ReadWrite) ||
        !copied.setFileTime(in.fileTime(QFileDevice::FileModificationTime),
                            QFileDevice::FileModificationTime))
        return failedAt(ErrorSite::Destination, CopyReason::WriteError);
    copied.close();
    // After the time: a read-only source makes the copy read-only too.
    // The User flags tell what this process may do (root may write anything),
    // not the file's own bits; kept, they would make a read-only copy writable.
    if (!copied.setPermissions(in.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                    QFileDevice::ExeUser)))
        return failedAt(ErrorSite::Destination, CopyReason::WriteError);
    return ended(Status::Copied, CopyReason::None);
}

} // namespace FileCopy
