/*
 * Runs file-system calls on an owned thread pool, starting each one only while every mount it
 * names has fewer than PerMount calls running. enqueue adds a call to the waiting list, and
 * startReady scans that list in arrival order under the mutex. The scan drops cancelled calls,
 * starts those whose mounts are all free, and counts them in running. Each finished call lowers
 * its mounts' counts and scans again, so waiting calls start as places free up.
 */
#include "core/WorkerPool.h"

#include "core/Log.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

#include <utility>

struct WorkerPool::State
{
    QThreadPool *pool = nullptr;
    QMutex mutex;
    QHash<QByteArray, int> running; // calls running per mount
    QList<Call> waiting;            // in the order they came
};

WorkerPool::WorkerPool(int maxThreads) : m_state(std::make_shared<State>()), m_pool(new QThreadPool)
{
    m_state->pool = m_pool;
    m_state->pool->setMaxThreadCount(maxThreads);
    // Threads stay alive while the pool lives, so one can be signalled
    // (interrupted) without racing its exit.
    m_state->pool->setExpiryTimeout(-1);
}

WorkerPool::~WorkerPool()
{
    // The calls are taken out under the lock but destroyed after it, so their promises end while
    // the mutex is not held.
    QList<Call> dropped;
    {
        QMutexLocker lock(&m_state->mutex);
        dropped = std::exchange(m_state->waiting, {});
    }
    dropped.clear(); // their futures end cancelled
    if (m_state->pool->waitForDone(ShutdownWaitMs)) {
        delete m_state->pool;
        return;
    }
    qCWarning(lcWorkers) << "leaving" << m_state->pool->activeThreadCount()
                         << "worker(s) blocked in a file-system call";
    // Deleting the pool would wait for them forever.
}

int WorkerPool::runningOn(const QByteArray &mount) const
{
    QMutexLocker lock(&m_state->mutex);
    // A mount with nothing running has no entry, so it reads as 0.
    return m_state->running.value(mount);
}

void WorkerPool::enqueue(QList<QByteArray> mounts, std::function<void()> work,
                         std::function<bool()> cancelled)
{
    // A call holds one place on each mount, however often it is named.
    QList<QByteArray> distinct;
    distinct.reserve(mounts.size());
    // Mounts {a, b, a} become {a, b}, so the call takes one place on a.
    for (QByteArray &mount : mounts) {
        if (!distinct.contains(mount))
            distinct.append(std::move(mount));
    }
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->waiting.append(Call{std::move(distinct), std::move(work), std::move(cancelled)});
    }
    startReady(m_state);
}

void WorkerPool::dropCancelled()
{
    startReady(m_state);
}

void WorkerPool::startReady(const std::shared_ptr<State> &state)
{
    QList<Call> dropped; // destroyed unlocked: that ends their futures
    QMutexLocker lock(&state->mutex);
    // i moves on only when a call stays, because takeAt moves the next call into slot i.
    for (qsizetype i = 0; i < state->waiting.size();) {
        Call &call = state->waiting[i];
        if (call.cancelled()) {
            dropped.append(state->waiting.takeAt(i));
            continue;
        }
        // With PerMount 3, a mount that already runs 3 calls keeps this call waiting.
        const bool free = std::all_of(call.mounts.cbegin(), call.mounts.cend(), [&](const auto &m) {
            return state->running.value(m) < PerMount;
        });
        if (!free) {
            ++i;
            continue;
        }
        Call ready = state->waiting.takeAt(i);
        for (const QByteArray &mount : std::as_const(ready.mounts))
            ++state->running[mount];
        state->pool->start([state, ready = std::move(ready)]() {
            ready.work();
            {
                QMutexLocker done(&state->mutex);
                for (const QByteArray &mount : ready.mounts) {
                    if (--state->running[mount] == 0)
                        state->running.remove(mount);
                }
            }
            // The task holds State through a shared_ptr, so this scan can still run after the
            // WorkerPool is destroyed.
            startReady(state);
        });
    }
    lock.unlock();
    dropped.clear();
}
