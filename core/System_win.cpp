#include "core/System.h"

#include "core/RawPath.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <windows.h>

namespace System {

// A read or write blocked on a slow device or share ends with ERROR_OPERATION_ABORTED.
void interruptThread(Qt::HANDLE thread)
{
    // QThread::currentThreadId() is the system's thread id there.
    if (!thread)
        return;
    if (HANDLE handle = ::OpenThread(THREAD_TERMINATE, FALSE, DWORD(quintptr(thread)))) {
        ::CancelSynchronousIo(handle);
        ::CloseHandle(handle);
    }
}

CopyReason folderFailure(const QByteArray &, int error)
{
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
}

bool namesNothing(const QByteArray &path)
{
    return !QFileInfo::exists(RawPath::toUser(path));
}

bool folderIsMissing(int error)
{
    return folderFailure({}, error) == CopyReason::DestinationMissing;
}

int makeFolders(const QByteArray &folder)
{
    return QDir().mkpath(RawPath::toUser(folder)) ? 0 : EACCES;
}

// The system's heap gives freed pages back on its own.
void returnFreedHeap() {}

// Large pages need a privilege users do not have.
void preferLargePages(void *, std::size_t) {}

} // namespace System
