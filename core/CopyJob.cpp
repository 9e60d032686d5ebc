/*
 * Runs one FileCopy on a WorkerCall and shares a FileCopy::Control with the worker through a
 * shared_ptr. The worker writes its thread id into the control, so abandon() can set cancel and
 * interrupt the call it is blocked in. Each abandoned copy is kept as a straggler, paired with its
 * control and future, until that future finishes. start() replaces m_control, so percent(),
 * progressMark() and side() always describe the latest copy.
 */
#include "core/CopyJob.h"

#include "core/System.h"

#include <QThread>

#include <algorithm>

CopyJob::CopyJob(WorkerPool *pool, QObject *parent)
    : QObject(parent),
      m_call(pool, [this](const FileCopy::Result &result) { emit finished(result); })
{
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
        // Recorded so that abandon() and nudgeStragglers() can interrupt this thread, and cleared
        // afterwards so that no interrupt is aimed at the thread once this copy has left it.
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
    // cancel is set before the interrupt, so a worker woken by it already sees that it must stop.
    m_control->cancel = true;
    System::interruptThread(m_control->thread);
    QFuture<FileCopy::Result> worker = m_call.forget();
    // The straggler holds its own reference to the control, because the next start() replaces
    // m_control while this worker may still be running.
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
    // Finished workers are dropped first, so only threads still inside the copy are interrupted
    // again.
    m_stragglers.removeIf([](const auto &straggler) { return straggler.second.isFinished(); });
    for (const auto &straggler : std::as_const(m_stragglers))
        System::interruptThread(straggler.first->thread);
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
    // For example, 512 of 2048 bytes gives 25. A total of 0 (an empty file) reads as 100 rather
    // than dividing by zero.
    return int(m_control->bytesDone * 100 / total);
}
