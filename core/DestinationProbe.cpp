#include "core/DestinationProbe.h"

#include "core/RawPath.h"

#include <cerrno>

#ifdef Q_OS_WIN
#include "core/FileIdentity.h"

#include <windows.h>
#else
#include <sys/stat.h>
#endif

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
#ifdef Q_OS_WIN
    FileIdentity identity;
    unsigned long error = 0;
    if (!folderIdentity(folder, &identity, &error)) {
        result.errorCode = int(error);
        switch (error) {
        case ERROR_DIRECTORY:
        case ERROR_BAD_FILE_TYPE:
            result.reason = CopyReason::DestinationNotFolder;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            result.reason = CopyReason::DestinationMissing;
            break;
        case ERROR_ACCESS_DENIED:
            result.reason = CopyReason::DestinationDenied;
            break;
        default:
            result.reason = CopyReason::DestinationUnavailable;
            break;
        }
        return result;
    }
    result.device = identity.device;
    result.inode = identity.inode;
#else
    struct stat st
    {
    };
    if (!RawPath::stat(folder, &st)) { // any length: walked with openat
        result.errorCode = errno;
        result.reason = reasonForError(result.errorCode, ErrorSite::Folder);
        return result;
    }
    if (!S_ISDIR(st.st_mode))
        result.reason = CopyReason::DestinationNotFolder;
    result.device = quint64(st.st_dev);
    result.inode = quint64(st.st_ino);
#endif
    return result;
}
