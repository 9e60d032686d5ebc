#pragma once

#include <QThreadPool>

#include <memory>

// Threads for calls into file systems, which may never return (a share whose
// server went away). The application waits for its global pool at exit; this
// one is left behind when a thread is still stuck as its owner goes, so the
// process can end once the kernel lets that thread go.
class WorkerPool
{
public:
    explicit WorkerPool(int maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    QThreadPool *get() const { return m_pool.get(); }
    // True when no task is left running after up to `ms`.
    bool waitForDone(int ms) { return m_pool->waitForDone(ms); }

    // How long an owner going away waits for its workers.
    static constexpr int ShutdownWaitMs = 2000;

private:
    std::unique_ptr<QThreadPool> m_pool;
};
