#include "core/CopyReason.h"

const char *reasonName(CopyReason reason)
{
#define TOLVANE_REASON(name)                                                                       \
    case CopyReason::name:                                                                         \
        return #name;
    switch (reason) {
        TOLVANE_REASON(None)
        TOLVANE_REASON(Cancelled)
        TOLVANE_REASON(SourceMissing)
        TOLVANE_REASON(SourceNotRegular)
        TOLVANE_REASON(SourceUnreadable)
        TOLVANE_REASON(SourceLoop)
        TOLVANE_REASON(SourceChanged)
        TOLVANE_REASON(SourceReplaced)
        TOLVANE_REASON(SourceReadError)
        TOLVANE_REASON(SameFile)
        TOLVANE_REASON(DestinationMissing)
        TOLVANE_REASON(DestinationNotFolder)
        TOLVANE_REASON(DestinationUnavailable)
        TOLVANE_REASON(DestinationReplaced)
        TOLVANE_REASON(DestinationNotResponding)
        TOLVANE_REASON(DestinationReadOnly)
        TOLVANE_REASON(DestinationDenied)
        TOLVANE_REASON(DestinationCannotCreate)
        TOLVANE_REASON(DestinationFull)
        TOLVANE_REASON(FileTooLarge)
        TOLVANE_REASON(NameRefused)
        TOLVANE_REASON(NameReserved)
        TOLVANE_REASON(NameTooLong)
        TOLVANE_REASON(PathTooLong)
        TOLVANE_REASON(TargetIsFolder)
        TOLVANE_REASON(TargetNotReplaceable)
        TOLVANE_REASON(ConnectionLost)
        TOLVANE_REASON(WriteError)
        TOLVANE_REASON(Other)
    }
#undef TOLVANE_REASON
    return "Unknown";
}
