#pragma once

#include <QObject>

namespace Tolvane {
Q_NAMESPACE

// Why a copy (or a check before one) did not succeed. The engine and the pump
// speak only in these codes; the window turns them into words in one table.
// Adding a value: add its text there too (the compiler points at the switch).
enum class CopyReason : quint8
{
    None, // copied
    Cancelled,
    SourceMissing,
    SourceNotRegular,
    SourceUnreadable,
    SourceLoop,
    SourceChanged,
    SourceReplaced, // another file at the path than the one dropped
    SourceReadError,
    SourceInUse,         // held by another program that shares no reading (Windows)
    SourceNotResponding, // a share that stopped answering, at the drop or mid-copy
    SameFile,
    DestinationMissing,
    DestinationNotFolder,
    DestinationUnavailable,
    DestinationReplaced, // another folder at the path than the one confirmed
    DestinationNotResponding,
    DestinationReadOnly,
    DestinationDenied,
    DestinationCannotCreate, // the folder holds no new files (/proc, sysfs)
    DestinationFull,
    FileTooLarge,
    NameRefused,
    NameReserved, // a device name on Windows (CON, aux.txt)
    NameTooLong,
    PathTooLong,
    TargetIsFolder,
    TargetNotReplaceable,
    TargetInUse, // held by another program past a brief wait (Windows; a busy target on a share)
    ConnectionLost,
    WriteError,
    Other,
};
Q_ENUM_NS(CopyReason)

// Where a failed system call was made; the same errno means different things there.
enum class ErrorSite
{
    Source,      // opening, reading or checking the file being copied
    Folder,      // reaching the destination folder itself by its path
    Destination, // creating, writing and renaming inside the destination folder
};
Q_ENUM_NS(ErrorSite)

} // namespace Tolvane

using Tolvane::CopyReason;
using Tolvane::ErrorSite;

// The one map from an errno to a reason. `remote`: the destination is a network
// or FUSE file system, where EIO means the server went away.
CopyReason reasonForError(int err, ErrorSite site, bool remote = false);

// What the system says about an errno, in the user's language where the
// system or Qt has it translated.
QString systemErrorText(int err);

// The value's name as written in the source ("DestinationFull"), for log lines;
// "Unknown" for a value the enum does not hold.
const char *reasonName(CopyReason reason);
