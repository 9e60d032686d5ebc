#include "core/CopyJob.h"

#include <QThread>

#include <algorithm>
#include <mutex>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <signal.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Without SA_RESTART, so the signal makes a blocked read or write return EINTR.
constexpr int InterruptSignal = SIGUSR2;

void ignoreInterrupt(int) {}

void installInterruptHandler()
{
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
}

void interrupt(const FileCopy::Control &control)
{
    // Pool threads never expire (see WorkerPool), so the id stays valid.
    if (Qt::HANDLE thread = control.thread)
        ::pthread_kill(reinterpret_cast<pthread_t>(thread), InterruptSignal);
}
#elif defined(Q_OS_WIN)
void installInterruptHandler() {}

// A read or write blocked on a slow device or share ends with ERROR_OPERATION_ABORTED.
void interrupt(const FileCopy::Control &control)
{
    // QThread::currentThreadId() is the system's thread id there.
    if (Qt::HANDLE id = control.thread) {
        if (HANDLE thread = ::OpenThread(THREAD_TERMINATE, FALSE, DWORD(quintptr(id)))) {
            ::CancelSynchronousIo(thread);
            ::CloseHandle(thread);
        }
    }
}
#else
// Elsewhere a blocked call cannot be broken into; the job is abandoned instead.
void installInterruptHandler() {}
void interrupt(const FileCopy::Control &) {}
#endif

} // namespace

CopyJob::CopyJob(WorkerPool *pool, QObject *parent)
    : QObject(parent),
      m_call(pool, [this](const FileCopy::Result &result) { emit finished(result); })
{
    installInterruptHandler();
}

CopyJob::~CopyJob()
{
    abandon();
}

void CopyJob::start(const QByteArray &source, const QByteArray &folder,
                    const FileCopy::Options &options, const QByteArray &sourceMount)
{
    Q_ASSERT(!isBusy());
    // The worker keeps its own reference: the control outlives this job if need be.
    m_control = std::make_shared<FileCopy::Control>();
    // Charged to the source's mount only: a copy stuck on its source is set
    // aside and must not hold a place of the destination's.
    auto copy = [control = m_control, source, folder, options]() {
        control->thread = QThread::currentThreadId();
        FileCopy::Result result = FileCopy::copyIntoFolder(source, folder, *control, options);
        control->thread = nullptr;
        return result;
    };
    if (sourceMount.isEmpty())
        m_call.start({source}, std::move(copy));
    else
        m_call.startOn({sourceMount}, std::move(copy));
}

QFuture<FileCopy::Result> CopyJob::abandon()
{
    if (!isBusy())
        return {};
    m_control->cancel = true;
    interrupt(*m_control);
    QFuture<FileCopy::Result> worker = m_call.forget();
    m_stragglers.append({m_control, worker});
    return worker;
}

bool CopyJob::hasStragglers() const
{
    return std::any_of(m_stragglers.cbegin(), m_stragglers.cend(),
                       [](const auto &straggler) { return !straggler.second.isFinished(); });
}

void CopyJob::nudgeStragglers()
{
    m_stragglers.removeIf([](const auto &straggler) { return straggler.second.isFinished(); });
    for (const auto &straggler : std::as_const(m_stragglers))
        interrupt(*straggler.first);
}

void CopyJob::waitForFinished()
{
    m_call.waitForResult();
}

int CopyJob::percent() const
{
    if (!m_control)
        return -1;
    const qint64 total = m_control->bytesTotal;
    if (total < 0)
        return -1;
    if (total == 0)
        return 100;
    return int(m_control->bytesDone * 100 / total);
}
