/*
 * Turns an errno from a failed system call into a CopyReason, choosing one of three tables by
 * where the call was made: the file being copied, the destination folder reached by its path, or
 * the files written inside it. The same errno differs by site; ENOENT, for example, gives
 * SourceMissing or DestinationMissing. A shared test for network errors makes them SourceReadError
 * at the source and ConnectionLost at the destination. The file also gives an errno's system text
 * and a reason's enum name.
 */
#include "core/CopyReason.h"

#include <QMetaEnum>

#include <cerrno>

namespace {

// A share whose server stopped answering or went away. Guarded: not every
// system names all of these.
bool connectionLost(int err)
{
    switch (err) {
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
#ifdef ESHUTDOWN
    case ESHUTDOWN:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
#ifdef ECOMM
    case ECOMM:
#endif
#ifdef EREMOTEIO
    case EREMOTEIO:
#endif
#ifdef ESTALE
    case ESTALE:
#endif
        return true;
    default:
        return false;
    }
}

CopyReason sourceReason(int err)
{
    switch (err) {
    case ENOENT:
    // ENOTDIR means a component of the path is not a folder, so the file is treated as missing
    // just as with ENOENT.
    case ENOTDIR:
        return CopyReason::SourceMissing;
    case EACCES:
    case EPERM:
        return CopyReason::SourceUnreadable;
    case ELOOP:
        return CopyReason::SourceLoop;
    case ENAMETOOLONG:
        return CopyReason::PathTooLong;
    case EIO:
        return CopyReason::SourceReadError;
    default:
        // An unlisted network error such as ETIMEDOUT still maps to SourceReadError; any other
        // unlisted errno maps to Other.
        return connectionLost(err) ? CopyReason::SourceReadError : CopyReason::Other;
    }
}

// The folder cannot be reached: the files wait for it rather than fail.
CopyReason folderReason(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return CopyReason::DestinationMissing;
    case EACCES:
    case EPERM:
        return CopyReason::DestinationDenied;
    case ENAMETOOLONG:
        return CopyReason::PathTooLong;
    default: // ELOOP, EIO, ENOTCONN...: there, but not usable now
        return CopyReason::DestinationUnavailable;
    }
}

CopyReason destinationReason(int err, bool remote)
{
    switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return CopyReason::DestinationFull;
    case EFBIG:
        return CopyReason::FileTooLarge;
    case EROFS:
        return CopyReason::DestinationReadOnly;
    case EACCES:
    case EPERM:
        return CopyReason::DestinationDenied;
    case ENAMETOOLONG:
        return CopyReason::NameTooLong;
    case ENOENT:
    case ENOTDIR:
        return CopyReason::DestinationMissing;
    case EISDIR:
        return CopyReason::TargetIsFolder;
    case EILSEQ:
        return CopyReason::NameRefused;
    case EIO:
        // A share whose server went away, or a stick pulled out, answers EIO.
        return remote ? CopyReason::ConnectionLost : CopyReason::WriteError;
    default:
        // ECONNRESET while writing becomes ConnectionLost whether or not the destination is
        // remote.
        return connectionLost(err) ? CopyReason::ConnectionLost : CopyReason::Other;
    }
}

} // namespace

CopyReason reasonForError(int err, ErrorSite site, bool remote)
{
    switch (site) {
    case ErrorSite::Source:
        return sourceReason(err);
    case ErrorSite::Folder:
        return folderReason(err);
    case ErrorSite::Destination:
        return destinationReason(err, remote);
    }
    // Reached only when site holds a value outside the three named ones, such as an int cast to
    // ErrorSite.
    return CopyReason::Other;
}

QString systemErrorText(int err)
{
    return qt_error_string(err);
}

const char *reasonName(CopyReason reason)
{
    const char *name = QMetaEnum::fromType<CopyReason>().valueToKey(int(reason));
    // valueToKey returns null for an int that is not one of the enum's keys, so CopyReason(200)
    // logs as "Unknown".
    return name ? name : "Unknown";
}
