#include "core/DestinationProbe.h"

#include "core/FileIdentity.h"
#include "core/System.h"

DestinationProbe::DestinationProbe(WorkerPool *pool, QObject *parent)
    : QObject(parent),
      m_call(pool, [this](const Result &result) { emit checked(m_folder, result); })
{
}

void DestinationProbe::check(const QByteArray &folder)
{
    m_folder = folder;
    // A look stuck in the kernel is left to end on its own; one still
    // waiting for a place on its mount never runs.
    m_call.start({folder}, [inspector = m_inspector, folder] { return inspector(folder); });
}

DestinationProbe::Result DestinationProbe::inspect(const QByteArray &folder)
{
    Result result;
    if (folder.isEmpty()) {
        result.reason = CopyReason::DestinationMissing;
        return result;
    }
    if (folder.contains('\0')) {
        // No file-system name holds a NUL; a path cut there would name another folder.
        result.reason = CopyReason::DestinationNotFolder;
        return result;
    }
    FileIdentity identity;
    unsigned long error = 0;
    if (!folderIdentity(folder, &identity, &error)) {
        result.errorCode = int(error);
        result.reason = System::folderFailure(folder, result.errorCode);
        return result;
    }
    result.device = identity.device;
    result.inode = identity.inode;
    result.owner = identity.owner;
    result.stableIds = identity.stableIds;
    return result;
}
