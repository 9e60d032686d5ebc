#include "core/WorkerPool.h"

#include "core/Log.h"

WorkerPool::WorkerPool(int maxThreads) : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(maxThreads);
    // Threads stay alive while the pool lives, so one can be signalled
    // (interrupted) without racing its exit.
    m_pool->setExpiryTimeout(-1);
}

WorkerPool::~WorkerPool()
{
    if (m_pool->waitForDone(ShutdownWaitMs))
        return;
    qCWarning(lcWorkers) << "leaving" << m_pool->activeThreadCount()
                         << "worker(s) blocked in a file-system call";
    // Deleting the pool would wait for them forever.
    (void)m_pool.release();
}
