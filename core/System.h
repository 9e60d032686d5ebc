#pragma once

#include "core/CopyReason.h"

#include <QByteArray>
#include <qnamespace.h>

#include <cstddef>

// The calls that differ between the systems Tolvane is built for, each system's
// in its own file (System_posix.cpp, System_win.cpp), the one CMake picks.
// The larger parts have a pair of their own: the copier (FileCopy_*), a
// file's identity (FileIdentity_*), the mounts (Mounts_*) and the stop
// signals (StopSignals_*). Whoever calls these meets no system's names.
namespace System {

// Makes a file-system call that `thread` (its QThread::currentThreadId()) is
// blocked in return with an error, so a stopped copy's worker comes back from
// a slow device or a share; a thread in no such call is not disturbed.
void interruptThread(Qt::HANDLE thread);

// Why the folder `folder` could not be looked at, from the system's error
// code (errno; Windows: GetLastError()).
CopyReason folderFailure(const QByteArray &folder, int error);

// True when nothing at all stands at `path`, as against something that is
// not a regular file (a device, a FIFO, a dangling link).
bool namesNothing(const QByteArray &path);

// Whether the error of a look at a folder says that its name, or a folder
// above it, is not there, so making the folders could mend it (below a
// file nothing can be made).
bool folderIsMissing(int error);

// Makes `folder` and the folders above it that are missing: 0, or the
// system's error code (errno; on Windows EACCES for any failure).
int makeFolders(const QByteArray &folder);

// Gives the pages of freed heap back to the system, where the allocator keeps
// them mapped until it is asked (glibc).
void returnFreedHeap();

// Asks that the whole pages within [begin, begin + size), a block about to be
// filled, be backed by large pages where the system offers them on request
// (Linux's transparent huge pages in "madvise" mode): filling 10 MB then
// takes a handful of page faults instead of 2,500.
void preferLargePages(void *begin, std::size_t size);

} // namespace System
