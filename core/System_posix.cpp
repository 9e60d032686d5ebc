#include "core/System.h"

#include "core/RawPath.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Without SA_RESTART, so the signal makes a blocked read or write return EINTR.
constexpr int InterruptSignal = SIGUSR2;

void ignoreInterrupt(int) {}

} // namespace

namespace System {

void interruptThread(Qt::HANDLE thread)
{
    if (!thread)
        return;
    // Taken for the process once, before the first signal is sent: until a
    // copy is stopped no one needs it.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action
        {
        };
        action.sa_handler = ignoreInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(InterruptSignal, &action, nullptr);
    });
    // Pool threads never expire (see WorkerPool), so the id stays valid.
    ::pthread_kill(reinterpret_cast<pthread_t>(thread), InterruptSignal);
}

CopyReason folderFailure(const QByteArray &folder, int error)
{
    // ENOTDIR: the path names something else than a folder, or runs through a file.
    struct stat st = {};
    if (error == ENOTDIR && RawPath::stat(folder, &st) && !S_ISDIR(st.st_mode))
        return CopyReason::DestinationNotFolder;
    return reasonForError(error, ErrorSite::Folder);
}

bool namesNothing(const QByteArray &path)
{
    struct stat st = {};
    if (path.isEmpty() || RawPath::stat(path, &st, false))
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool folderIsMissing(int error)
{
    return error == ENOENT;
}

int makeFolders(const QByteArray &folder)
{
    for (qsizetype end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder.at(end) != '/')
            continue;
        if (::mkdir(folder.left(end).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    // EEXIST also comes from a link to nothing, or a file, standing at the
    // path: the folder is made only if a folder is there now.
    struct stat st = {};
    if (!RawPath::stat(folder, &st))
        return errno == ENOENT ? EEXIST : errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

void returnFreedHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void preferLargePages(void *begin, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    // A smaller block may hold no whole, aligned large page (2 MiB).
    if (size < (4u << 20))
        return;
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(page - 1);
    // Only advice: where it is refused, the block fills as before.
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(size);
#endif
}

} // namespace System
