#pragma once

#include <QMetaType>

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
    ConnectionLost,
    WriteError,
    Other,
};
Q_DECLARE_METATYPE(CopyReason)

// The value's name as written in the source ("DestinationFull"), for log lines.
const char *reasonName(CopyReason reason);
