#pragma once

#include "core/WorkerPool.h"

#include <QElapsedTimer>
#include <QFutureWatcher>

#include <functional>
#include <utility>

// One call at a time on a WorkerPool, answered on the owner's thread: hands
// the result to `onResult` exactly once, or never for a call that was
// forgotten. CopyJob, DestinationProbe and the queue's intake use it.
template <typename T> class WorkerCall
{
public:
    using Handler = std::function<void(const T &)>;

    WorkerCall(WorkerPool *pool, Handler onResult) : m_pool(pool), m_onResult(std::move(onResult))
    {
        QObject::connect(&m_watcher, &QFutureWatcherBase::finished, &m_watcher,
                         [this] { deliver(); });
    }
    WorkerCall(const WorkerCall &) = delete;
    WorkerCall &operator=(const WorkerCall &) = delete;

    // Starts `task` on the pool (see WorkerPool::run); a call still running
    // is forgotten first.
    template <typename F> void start(const QList<QByteArray> &paths, F task)
    {
        startOn(m_pool->mountsOf(paths), std::move(task));
    }
    // The same, charged to mounts named by their keys (WorkerPool::runOn).
    template <typename F> void startOn(const QList<QByteArray> &mounts, F task)
    {
        forget();
        m_busy = true;
        m_clock.start();
        m_watcher.setFuture(m_pool->runOn(mounts, std::move(task)));
    }
    // From start() until the answer has been handed over or forgotten.
    bool isBusy() const { return m_busy; }
    qint64 elapsedMs() const { return m_busy ? m_clock.elapsed() : 0; }
    // Stops waiting: the answer is never handed over, and a call that has not
    // started yet never runs. Returns the call, which may still be running.
    QFuture<T> forget()
    {
        if (!m_busy)
            return {};
        m_busy = false;
        QFuture<T> call = m_watcher.future();
        m_watcher.setFuture(QFuture<T>());
        call.cancel();
        m_pool->dropCancelled();
        return call;
    }
    // Blocks until the answer is there and handed over (tests, shutdown).
    void waitForResult()
    {
        if (!m_busy)
            return;
        m_watcher.waitForFinished();
        deliver();
    }

private:
    void deliver()
    {
        // Both the watcher's signal and waitForResult() may get here for one call.
        if (!m_busy || !m_watcher.isFinished() || m_watcher.isCanceled())
            return;
        m_busy = false;
        m_onResult(m_watcher.result());
    }

    WorkerPool *m_pool;
    Handler m_onResult;
    QFutureWatcher<T> m_watcher;
    QElapsedTimer m_clock;
    bool m_busy = false;
};
