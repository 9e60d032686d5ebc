#include "core/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace FileCopy {
namespace {

constexpr qint64 kChunk = qint64(1) << 20;

Result failed(CopyReason reason, int code = 0)
{
    return {Status::Failed, reason, code};
}

Result failedAt(const QFileDevice &file, CopyReason reason)
{
    // Qt reports no error for some failures; the code still must not read as success.
    const bool known = file.error() != QFileDevice::NoError;
    return failed(reason, known ? int(file.error()) : int(QFileDevice::UnspecifiedError));
}

} // namespace

Result copyIntoFolderQuietly(const QByteArray &source, const QByteArray &folder, Control &control,
                             const Options &)
{
    control.bytesDone = 0;
    control.bytesTotal = -1;
    const QFileInfo sourceInfo(QFile::decodeName(source));
    const QFileInfo folderInfo(QFile::decodeName(folder));
    if (!sourceInfo.exists())
        return failed(CopyReason::SourceMissing);
    if (!sourceInfo.isFile())
        return failed(CopyReason::SourceNotRegular);
    if (!folderInfo.isDir())
        return failed(CopyReason::DestinationMissing);

    const QFileInfo target(QDir(folderInfo.filePath()).filePath(sourceInfo.fileName()));
    // Windows file names ignore case.
    if (target.exists() && target.canonicalFilePath().compare(sourceInfo.canonicalFilePath(),
                                                              Qt::CaseInsensitive) == 0)
        return failed(CopyReason::SameFile);
    if (target.isDir() && !target.isSymLink())
        return failed(CopyReason::TargetIsFolder);

    QFile in(sourceInfo.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return failedAt(in, CopyReason::SourceUnreadable);
    // QSaveFile writes through a link at the target; the link must go instead.
    if (target.isSymLink() && !QFile::remove(target.filePath()))
        return failed(CopyReason::TargetNotReplaceable);
    QSaveFile out(target.filePath());
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return failedAt(out, CopyReason::DestinationDenied);

    control.bytesTotal = in.size();
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        // An uncommitted QSaveFile removes its temporary file.
        if (control.cancel)
            return {Status::Cancelled, CopyReason::Cancelled, 0};
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return failedAt(in, CopyReason::SourceReadError);
        if (n == 0)
            break;
        // A short write is not an error yet; the next write reports why.
        for (qint64 written = 0; written < n;) {
            const qint64 w = out.write(buffer.constData() + written, n - written);
            if (w <= 0)
                return failedAt(out, CopyReason::WriteError);
            written += w;
        }
        done += n;
        control.bytesDone = done;
    }
    if (!out.commit())
        return failedAt(out, CopyReason::WriteError);

    QFile copied(target.filePath());
    if (!copied.open(QIODevice::ReadWrite) ||
        !copied.setFileTime(in.fileTime(QFileDevice::FileModificationTime),
                            QFileDevice::FileModificationTime))
        return failedAt(copied, CopyReason::WriteError);
    copied.close();
    // After the time: a read-only source makes the copy read-only too.
    if (!copied.setPermissions(in.permissions()))
        return failedAt(copied, CopyReason::WriteError);
    return {Status::Copied, CopyReason::None, 0};
}

} // namespace FileCopy
