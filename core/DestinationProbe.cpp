#include "core/DestinationProbe.h"

#include "core/RawPath.h"

#include <cerrno>

#include "core/FileIdentity.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

// Why the folder could not be looked at, from the system's error code.
CopyReason folderFailure(const QByteArray &folder, int error)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    switch (error) {
    case ERROR_DIRECTORY:
    case ERROR_BAD_FILE_TYPE:
        return CopyReason::DestinationNotFolder;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return CopyReason::DestinationMissing;
    case ERROR_ACCESS_DENIED:
        return CopyReason::DestinationDenied;
    default:
        return CopyReason::DestinationUnavailable;
    }
#else
    // ENOTDIR: the path names something else than a folder, or runs through a file.
    struct stat st = {};
    if (error == ENOTDIR && RawPath::stat(folder, &st) && !S_ISDIR(st.st_mode))
        return CopyReason::DestinationNotFolder;
    return reasonForError(error, ErrorSite::Folder);
#endif
}

} // namespace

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
        result.reason = folderFailure(folder, result.errorCode);
        return result;
    }
    result.device = identity.device;
    result.inode = identity.inode;
    result.owner = identity.owner;
    result.stableIds = identity.stableIds;
    return result;
}
