#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <type_traits>

// Threads for calls into file systems, which may never return (a share whose
// server went away). The application waits for its global pool at exit; this
// one is left behind when a thread is still stuck as its owner goes, so the
// process can end once the kernel lets that thread go.
//
// Calls started with run() name the paths they touch, and the mounts those
// paths lie on bound them: at most PerMount calls run on one mount at a time,
// the rest wait without a thread. A mount that stops answering keeps the
// threads it holds, never more, so work on every other mount goes on.
class WorkerPool
{
public:
    // The cap is a backstop: each mount takes at most PerMount.
    explicit WorkerPool(int maxThreads = MaxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    QThreadPool *get() const { return m_pool; }
    // True when no task is left running after up to `ms`.
    bool waitForDone(int ms) { return m_pool->waitForDone(ms); }

    // Runs `task` once every mount under `paths` has a free place. Cancelling
    // the future of a call that has not started yet drops it.
    template <typename F>
    auto run(const QList<QByteArray> &paths, F task) -> QFuture<std::invoke_result_t<F>>
    {
        using T = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        enqueue(
            distinctMountsOf(paths),
            [promise, task = std::move(task)]() mutable {
                if (!promise->isCanceled()) {
                    if constexpr (std::is_void_v<T>)
                        task();
                    else
                        promise->addResult(task());
                }
                promise->finish();
            },
            [future]() { return future.isCanceled(); });
        return future;
    }
    // Forgets the calls whose future was cancelled before they started.
    void dropCancelled();
    // Calls running on `mount` (see mountOf).
    int runningOn(const QByteArray &mount) const;

    // The mount `path` lies on, as the device its mount entry names, found
    // from the path alone (asking the file system could hang on that mount).
    static QByteArray mountOf(const QByteArray &path) { return mountsOf({path}).value(0); }
    // The same for each of `paths`, reading the system's mount table once.
    static QList<QByteArray> mountsOf(const QList<QByteArray> &paths);

    static constexpr int PerMount = 3;
    static constexpr int MaxThreads = 32;
    // How long an owner going away waits for its workers.
    static constexpr int ShutdownWaitMs = 2000;

private:
    struct State;
    struct Call
    {
        QList<QByteArray> mounts;
        std::function<void()> work;
        std::function<bool()> cancelled;
    };
    static QList<QByteArray> distinctMountsOf(const QList<QByteArray> &paths);
    void enqueue(QList<QByteArray> mounts, std::function<void()> work,
                 std::function<bool()> cancelled);
    static void startReady(const std::shared_ptr<State> &state);

    // Shared with running calls: a stuck one may return after this object is gone.
    std::shared_ptr<State> m_state;
    QThreadPool *m_pool; // owned, unless left behind with a stuck thread
};
