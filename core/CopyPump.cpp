#include "core/CopyPump.h"

#include "core/CopyQueue.h"
#include "core/RawPath.h"

namespace {
constexpr qint64 ProgressAfterMs = 1000;
}

CopyPump::CopyPump(CopyQueue *queue, QObject *parent) : QObject(parent), m_queue(queue), m_job(this)
{
    connect(&m_job, &CopyJob::finished, this, &CopyPump::onCopyFinished);
}

void CopyPump::tick()
{
    PumpStatus next = m_status;
    if (m_job.isBusy()) {
        next = copying();
    } else if (const int head = m_queue->firstWaiting(); head >= 0 && !m_destination.isEmpty()) {
        if (RawPath::isExistingFolder(m_destination)) {
            m_copyingId = m_queue->id(head);
            m_copyingName = RawPath::display(RawPath::fileName(m_queue->path(head)));
            m_showingFailure = false;
            m_queue->setCopying(head);
            m_job.start(m_queue->path(head), m_destination);
            next = copying();
        } else {
            next.activity = PumpStatus::Activity::Waiting;
            next.reason = CopyReason::DestinationMissing;
            next.name.clear();
        }
    } else if (!m_showingFailure) {
        next.activity =
            CopiedCount == 0 ? PumpStatus::Activity::Hint : PumpStatus::Activity::Advert;
        next.name.clear();
        next.reason = CopyReason::None;
    }
    next.counted = true;
    next.copied = CopiedCount;
    next.remaining = m_queue->pendingCount();
    publish(next);
}

bool CopyPump::isSettled() const
{
    return !m_job.isBusy() && (m_destination.isEmpty() || m_queue->firstWaiting() < 0);
}

PumpStatus CopyPump::copying() const
{
    PumpStatus status = m_status;
    status.activity = PumpStatus::Activity::Copying;
    status.name = m_copyingName;
    status.reason = CopyReason::None;
    status.percent = m_job.elapsedMs() > ProgressAfterMs ? m_job.percent() : -1;
    return status;
}

void CopyPump::onCopyFinished(const FileCopy::Result &result)
{
    const int row = m_queue->rowOf(m_copyingId);
    m_copyingId = 0;
    if (result.ok()) {
        ++CopiedCount;
        if (row >= 0)
            m_queue->removeCopied(row);
    } else {
        if (row >= 0)
            m_queue->setFailed(row, result.reason);
        m_showingFailure = true;
        PumpStatus failed = m_status;
        failed.activity = PumpStatus::Activity::Failed;
        failed.name = m_copyingName;
        failed.percent = -1;
        failed.reason = result.reason;
        publish(failed);
    }
    emit copyFinished(result.ok());
}

void CopyPump::publish(PumpStatus status)
{
    if (status.activity != PumpStatus::Activity::Copying)
        status.percent = -1;
    if (status == m_status)
        return;
    m_status = std::move(status);
    emit statusChanged(m_status);
}
