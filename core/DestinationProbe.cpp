#include "core/DestinationProbe.h"

#include "core/RawPath.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

#ifdef Q_OS_WIN
#include <QFile>
#include <QFileInfo>
#else
#include <sys/stat.h>
#endif

DestinationProbe::DestinationProbe(QThreadPool *pool, QObject *parent)
    : QObject(parent), m_pool(pool)
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &DestinationProbe::deliver);
}

void DestinationProbe::check(const QByteArray &folder)
{
    m_folder = folder;
    m_busy = true;
    m_clock.start();
    // A new future replaces the old one: a look stuck in the kernel is left to end on its own.
    m_watcher.setFuture(QtConcurrent::run(m_pool, m_inspector, folder));
}

void DestinationProbe::forget()
{
    if (!m_busy)
        return;
    m_busy = false;
    m_watcher.setFuture(QFuture<Result>());
}

void DestinationProbe::waitForResult()
{
    if (!m_busy)
        return;
    m_watcher.waitForFinished();
    deliver();
}

void DestinationProbe::deliver()
{
    // Both the watcher's signal and waitForResult() may get here for one look.
    if (!m_busy || !m_watcher.isFinished() || m_watcher.isCanceled())
        return;
    m_busy = false;
    emit checked(m_folder, m_watcher.result());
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
    const QFileInfo info(RawPath::toUser(folder));
    if (!info.exists())
        result.reason = CopyReason::DestinationMissing;
    else if (!info.isDir())
        result.reason = CopyReason::DestinationNotFolder;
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
