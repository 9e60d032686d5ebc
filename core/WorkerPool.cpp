#include "core/WorkerPool.h"

#include "core/Log.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

struct WorkerPool::State
{
    QThreadPool *pool = nullptr;
    QMutex mutex;
    QHash<QByteArray, int> running; // calls running per mount
    QList<Call> waiting;            // in the order they came
};

namespace {

#ifdef Q_OS_LINUX
// `path` made absolute and cleaned of ".", ".." and doubled separators, as
// bytes; links are not followed (that would ask the file system).
QByteArray lexicalAbsolute(const QByteArray &path)
{
    QByteArray full = path;
    if (!full.startsWith('/')) {
        QByteArray cwd(4096, '\0');
        if (::getcwd(cwd.data(), size_t(cwd.size())))
            full = QByteArray(cwd.constData()) + '/' + full;
    }
    QList<QByteArray> kept;
    for (const QByteArray &part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    return '/' + kept.join('/');
}

// Mount points in /proc/self/mountinfo escape blanks and backslashes as octal.
QByteArray unescapeMountPoint(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}
#endif

} // namespace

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

QList<QByteArray> WorkerPool::mountsOf(const QList<QByteArray> &paths)
{
    QList<QByteArray> mounts;
    mounts.reserve(paths.size());
#ifdef Q_OS_LINUX
    // Read afresh: mounts come and go, and the table is small.
    struct Mount
    {
        QByteArray point, under, device; // under: the point with a final '/'
    };
    QList<Mount> table;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 5)
                continue;
            QByteArray point = unescapeMountPoint(fields.at(4));
            QByteArray under = point.endsWith('/') ? point : point + '/';
            table.append({std::move(point), std::move(under), fields.at(2)});
        }
    }
    for (const QByteArray &path : paths) {
        const QByteArray full = lexicalAbsolute(path);
        QByteArray best;
        qsizetype bestLength = -1;
        for (const Mount &mount : std::as_const(table)) {
            // Later entries stack on earlier ones at the same point.
            if ((full == mount.point || full.startsWith(mount.under)) &&
                mount.point.size() >= bestLength) {
                bestLength = mount.point.size();
                best = mount.device;
            }
        }
        mounts.append(best);
    }
#elif defined(Q_OS_WIN)
    // The drive ("C:") or the share ("\\server\share").
    for (const QByteArray &path : paths) {
        QByteArray full = path;
        full.replace('/', '\\');
        if (full.startsWith("\\\\")) {
            const QList<QByteArray> parts = full.mid(2).split('\\');
            mounts.append("\\\\" + parts.value(0) + '\\' + parts.value(1));
        } else {
            mounts.append(full.left(2).toUpper());
        }
    }
#else
    mounts.fill(QByteArray(), paths.size());
#endif
    return mounts;
}

QList<QByteArray> WorkerPool::distinctMountsOf(const QList<QByteArray> &paths)
{
    QList<QByteArray> mounts;
    for (const QByteArray &mount : mountsOf(paths)) {
        if (!mounts.contains(mount))
            mounts.append(mount);
    }
    return mounts;
}

int WorkerPool::runningOn(const QByteArray &mount) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->running.value(mount);
}

void WorkerPool::enqueue(QList<QByteArray> mounts, std::function<void()> work,
                         std::function<bool()> cancelled)
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->waiting.append(Call{std::move(mounts), std::move(work), std::move(cancelled)});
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
    for (qsizetype i = 0; i < state->waiting.size();) {
        Call &call = state->waiting[i];
        if (call.cancelled()) {
            dropped.append(state->waiting.takeAt(i));
            continue;
        }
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
            startReady(state);
        });
    }
    lock.unlock();
    dropped.clear();
}
