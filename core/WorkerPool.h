#pragma once

#include "core/Mounts.h"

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

    // True when no task is left running after up to `ms`.
    bool waitForDone(int ms) { return m_pool->waitForDone(ms); }

    // Runs `task` once every mount under `paths` has a free place. Cancelling
    // the future of a call that has not started yet drops it.
    template <typename F>
    auto run(const QList<QByteArray> &paths, F task) -> QFuture<std::invoke_result_t<F>>
    {
        return runOn(mountsOf(paths), std::move(task));
    }
    // The same, charged to the mounts named by their keys (see mountOf).
    template <typename F>
    auto runOn(const QList<QByteArray> &mounts, F task) -> QFuture<std::invoke_result_t<F>>
    {
        using T = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        enqueue(
            mounts,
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

    // The key of the mount `path` lies on ("major:minor" of its device;
    // Windows: "C:" or "\\server\share"), found from the path as written
    // (asking the file system could hang on that mount).
    QByteArray mountOf(const QByteArray &path) { return m_mounts->snapshot().keyOf(path); }
    // The same for each of `paths`; paths in one folder cost one lookup.
    QList<QByteArray> mountsOf(const QList<QByteArray> &paths)
    {
        return m_mounts->snapshot().keysOf(paths);
    }
    // The key of the mount a file with this st_dev lies on; empty where that
    // is not known (Windows).
    static QByteArray mountOfDevice(quint64 stDev) { return MountTable::keyOfDevice(stDev); }
    // The system's mounts, read again only when they change.
    MountTable *mounts() { return m_mounts.get(); }
    // The same, for a call that may run after this pool is gone.
    std::shared_ptr<MountTable> sharedMounts() const { return m_mounts; }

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
    void enqueue(QList<QByteArray> mounts, std::function<void()> work,
                 std::function<bool()> cancelled);
    static void startReady(const std::shared_ptr<State> &state);

    // Shared with running calls: a stuck one may return after this object is gone.
    std::shared_ptr<State> m_state;
    std::shared_ptr<MountTable> m_mounts = std::make_shared<MountTable>();
    QThreadPool *m_pool; // owned, unless left behind with a stuck thread
};
