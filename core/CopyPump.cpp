#include "core/CopyPump.h"

#include "core/CopyQueue.h"
#include "core/Log.h"
#include "core/RawPath.h"

#include <algorithm>
#include <utility>

namespace {
constexpr qint64 ProgressAfterMs = 1000;
} // namespace

CopyPump::CopyPump(CopyQueue *queue, WorkerPool *pool, QObject *parent)
    : QObject(parent), m_queue(queue), m_workers(pool), m_job(pool), m_probe(pool),
      m_sourceProbe(pool, [](bool) {})
{
    connect(&m_job, &CopyJob::finished, this, &CopyPump::onCopyFinished);
    connect(&m_probe, &DestinationProbe::checked, this, &CopyPump::onChecked);
}

CopyPump::~CopyPump()
{
    stop();
}

void CopyPump::setDestination(const QByteArray &folder)
{
    // Setting the same folder again is the user confirming it where it is
    // now, e.g. on the stick mounted there since: look at it afresh.
    if (folder.isEmpty() && m_destination.isEmpty())
        return;
    m_destination = folder;
    m_device = 0;
    m_inode = 0;
    m_destinationKnown = false;
    m_destinationReason = CopyReason::None;
    m_copyWhenChecked = false;
    qCInfo(lcPump).noquote() << "destination set to" << RawPath::display(folder);
    if (folder.isEmpty())
        m_probe.forget();
    else
        m_probe.check(folder);
}

void CopyPump::tick()
{
    m_job.nudgeStragglers();
    takeBackSetAside();
    forgetGoneFailure();
    PumpStatus next = m_status;
    next.counted = true;
    const int head = nextHead();
    if (m_job.isBusy()) {
        next = copyingStatus();
    } else if (head >= 0 && m_destination.isEmpty()) {
        next.activity = PumpStatus::Activity::NoDestination;
        next.name.clear();
        next.reason = CopyReason::None;
    } else if (head >= 0) {
        // The copy starts when the look at the destination answers.
        m_copyWhenChecked = true;
        if (!m_probe.isBusy()) {
            m_probe.check(m_destination);
        } else if (m_probe.elapsedMs() > m_stallMs) {
            noteNotResponding();
            next = waiting(CopyReason::DestinationNotResponding);
        }
    } else if (m_failedId == 0) {
        next.activity =
            CopiedCount == 0 ? PumpStatus::Activity::Hint : PumpStatus::Activity::Advert;
        next.name.clear();
        next.reason = CopyReason::None;
    }
    next.counted = true;
    countInto(next);
    publish(next);
}

bool CopyPump::isSettled() const
{
    return !m_job.isBusy() && !m_probe.isBusy() && !m_job.hasStragglers() &&
           (m_destination.isEmpty() || m_queue->firstWaiting() < 0);
}

void CopyPump::removeRows(const QList<int> &rows)
{
    if (m_job.isBusy() && rows.contains(m_queue->rowOf(m_copyingId))) {
        qCInfo(lcPump).noquote() << "stopping the copy of" << m_copyingName
                                 << "(removed from the queue)";
        m_job.abandon();
        m_copyingId = 0;
    }
    m_queue->removeRows(rows);
}

void CopyPump::stop()
{
    if (m_job.isBusy())
        qCInfo(lcPump).noquote() << "stopping the copy of" << m_copyingName;
    m_job.abandon();
    m_copyingId = 0;
    m_probe.forget();
    m_sourceProbe.forget();
}

void CopyPump::waitForCopy()
{
    m_probe.waitForResult();
    m_job.waitForFinished();
}

void CopyPump::onChecked(const QByteArray &folder, const DestinationProbe::Result &result)
{
    if (folder != m_destination)
        return;
    CopyReason reason = result.reason;
    if (result.isFolder()) {
        if (m_device == 0) {
            m_device = result.device;
            m_inode = result.inode;
            qCInfo(lcPump).noquote() << "destination" << RawPath::display(folder)
                                     << "confirmed on device" << m_device << "inode" << m_inode;
        } else if (result.device != m_device) {
            reason = CopyReason::DestinationUnavailable;
        } else if (result.inode != m_inode) {
            // Renamed away and another folder, or a link, put at the path.
            reason = CopyReason::DestinationReplaced;
        }
    }
    if (!m_destinationKnown || reason != m_destinationReason) {
        if (reason == CopyReason::None)
            qCInfo(lcPump).noquote() << "destination" << RawPath::display(folder) << "is usable";
        else if (reason == CopyReason::DestinationUnavailable && result.isFolder())
            qCWarning(lcPump).noquote()
                << "destination" << RawPath::display(folder) << "now lies on device"
                << result.device << "instead of" << m_device << "(unmounted?); files wait";
        else if (reason == CopyReason::DestinationReplaced)
            qCWarning(lcPump).noquote()
                << "destination" << RawPath::display(folder) << "is now inode" << result.inode
                << "instead of" << m_inode
                << "(another folder or a link at the path); files wait until it is confirmed";
        else
            qCWarning(lcPump).noquote()
                << "destination" << RawPath::display(folder) << "is not usable: reason"
                << reasonName(reason) << "errno" << result.errorCode << "; files wait";
    }
    m_destinationKnown = true;
    m_destinationReason = reason;

    if (!std::exchange(m_copyWhenChecked, false) || m_job.isBusy())
        return;
    const int head = nextHead();
    if (head < 0)
        return;
    PumpStatus next;
    if (reason == CopyReason::None) {
        startCopy(head);
        next = copyingStatus();
    } else {
        next = waiting(reason);
    }
    countInto(next);
    publish(next);
}

void CopyPump::startCopy(int row)
{
    m_copyingId = m_queue->id(row);
    m_copyingPath = m_queue->path(row);
    m_copyingName = RawPath::display(RawPath::fileName(m_copyingPath));
    m_sourceProbe.forget();
    m_failedId = 0;
    m_queue->setCopying(row);
    FileCopy::Options options = m_copyOptions;
    options.expectedDevice = m_device;
    options.expectedInode = m_inode;
    options.source = m_queue->identity(row);
    m_job.start(m_queue->path(row), m_destination, options);
    m_progressBytes = -1;
    m_progressClock.start();
    m_stallProbed = false;
    m_stallLogged = false;
}

PumpStatus CopyPump::copyingStatus()
{
    const qint64 done = m_job.bytesDone();
    if (done != m_progressBytes) {
        m_progressBytes = done;
        m_progressClock.start();
        m_stallProbed = false;
        m_stallLogged = false;
        m_sourceProbe.forget();
    } else if (m_progressClock.elapsed() > m_stallMs) {
        // Stalled on the source or on the destination? Ask both.
        if (!m_stallProbed) {
            m_stallProbed = true;
            m_probe.check(m_destination);
            m_sourceProbe.start({m_copyingPath},
                                [inspect = m_sourceInspector, source = m_copyingPath, at = done] {
                                    return inspect(source, at);
                                });
        } else if (m_probe.isBusy() && m_probe.elapsedMs() > m_stallMs) {
            noteNotResponding();
            return waiting(CopyReason::DestinationNotResponding);
        } else if (!m_probe.isBusy() && m_sourceProbe.isBusy() &&
                   m_sourceProbe.elapsedMs() > m_stallMs) {
            return setAsideStuckCopy();
        } else if (!m_probe.isBusy() && !m_sourceProbe.isBusy()) {
            // Both answer: a slow copy. Ask again after another quiet spell.
            m_progressClock.start();
            m_stallProbed = false;
        }
    }
    PumpStatus status = m_status;
    status.counted = true;
    status.activity = PumpStatus::Activity::Copying;
    status.name = m_copyingName;
    status.reason = CopyReason::None;
    status.percent = m_job.elapsedMs() > ProgressAfterMs ? m_job.percent() : -1;
    return status;
}

PumpStatus CopyPump::waiting(CopyReason reason) const
{
    PumpStatus status = m_status;
    status.activity = PumpStatus::Activity::Waiting;
    status.reason = reason;
    status.name.clear();
    return status;
}

void CopyPump::countInto(PumpStatus &status) const
{
    if (!status.counted)
        return;
    status.copied = CopiedCount;
    status.remaining = m_queue->pendingCount();
    status.failed = m_queue->failedCount();
}

void CopyPump::noteNotResponding()
{
    if (std::exchange(m_stallLogged, true))
        return;
    qCWarning(lcPump).noquote() << "destination" << RawPath::display(m_destination)
                                << "has not answered for" << m_stallMs << "ms"
                                << (m_job.isBusy()
                                        ? QStringLiteral("during the copy of ") + m_copyingName
                                        : QStringLiteral("when looked at"));
}

int CopyPump::nextHead()
{
    // A set-aside entry retried while its worker is still stuck waits again:
    // never two copies of one entry at once.
    for (int head = m_queue->firstWaiting(); head >= 0; head = m_queue->firstWaiting()) {
        const quint64 id = m_queue->id(head);
        const bool stuck = std::any_of(m_setAside.cbegin(), m_setAside.cend(),
                                       [id](const SetAside &s) { return s.id == id; });
        if (!stuck)
            return head;
        m_queue->setFailed(head, CopyReason::SourceNotResponding);
    }
    return -1;
}

PumpStatus CopyPump::setAsideStuckCopy()
{
    const quint64 id = std::exchange(m_copyingId, 0);
    const QByteArray mount = m_workers->mountOf(m_copyingPath);
    qCWarning(lcPump).noquote() << "source" << RawPath::display(m_copyingPath)
                                << "has not answered for" << m_stallMs
                                << "ms during its copy; set aside with the files waiting on its "
                                   "mount, the queue goes on";
    m_setAside.append({id, mount, m_copyingName, m_job.abandon()});
    m_sourceProbe.forget();
    m_probe.forget();
    if (const int row = m_queue->rowOf(id); row >= 0) {
        m_queue->setFailed(row, CopyReason::SourceNotResponding);
        m_failedId = id;
    }
    // The files waiting on the same mount would only get stuck in turn.
    QList<QByteArray> paths;
    QList<int> rows;
    for (int row = 0; row < m_queue->count(); ++row) {
        if (m_queue->state(row) == CopyQueue::State::Waiting) {
            rows.append(row);
            paths.append(m_queue->path(row));
        }
    }
    const QList<QByteArray> mounts = m_workers->mountsOf(paths);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (mounts.at(i) == mount)
            m_queue->setFailed(rows.at(i), CopyReason::SourceNotResponding);
    }
    PumpStatus status = m_status;
    status.activity = PumpStatus::Activity::Failed;
    status.name = m_copyingName;
    status.reason = CopyReason::SourceNotResponding;
    countInto(status);
    return status;
}

void CopyPump::takeBackSetAside()
{
    for (qsizetype i = 0; i < m_setAside.size();) {
        const SetAside aside = m_setAside.at(i);
        // A worker that never got a thread ends at once; the mount answers
        // again only when nothing is left running on it.
        if (!aside.worker.isFinished() || workers()->runningOn(aside.mount) > 0) {
            ++i;
            continue;
        }
        m_setAside.removeAt(i);
        // The source answers again: what was set aside on its mount is tried again.
        QList<QByteArray> paths;
        QList<int> rows;
        for (int row : m_queue->failedRows()) {
            if (m_queue->reason(row) == CopyReason::SourceNotResponding) {
                rows.append(row);
                paths.append(m_queue->path(row));
            }
        }
        const QList<QByteArray> mounts = m_workers->mountsOf(paths);
        QList<int> again;
        for (qsizetype j = 0; j < rows.size(); ++j) {
            if (mounts.at(j) == aside.mount)
                again.append(rows.at(j));
        }
        qCInfo(lcPump).noquote() << "the stuck copy of" << aside.name << "has returned;"
                                 << m_queue->retry(again) << "file(s) on its mount wait again";
    }
}

void CopyPump::forgetGoneFailure()
{
    if (m_failedId == 0)
        return;
    const int row = m_queue->rowOf(m_failedId);
    if (row < 0 || m_queue->state(row) != CopyQueue::State::Failed)
        m_failedId = 0;
}

void CopyPump::onCopyFinished(const FileCopy::Result &result)
{
    const quint64 id = std::exchange(m_copyingId, 0);
    const int row = m_queue->rowOf(id);
    PumpStatus next = m_status;
    if (result.ok()) {
        ++CopiedCount;
        if (row >= 0)
            m_queue->removeCopied(row);
    } else if (result.reason == CopyReason::DestinationUnavailable ||
               result.reason == CopyReason::DestinationReplaced) {
        // The destination went away or was swapped under the copy; the file is not at fault.
        qCWarning(lcPump).noquote() << "destination" << RawPath::display(m_destination)
                                    << (result.reason == CopyReason::DestinationReplaced
                                            ? "is another folder than the one confirmed"
                                            : "went away")
                                    << "during the copy of" << m_copyingName << "; files wait";
        if (row >= 0)
            m_queue->setWaiting(row);
        m_destinationKnown = true;
        m_destinationReason = result.reason;
        next = waiting(result.reason);
    } else {
        if (row >= 0) {
            m_queue->setFailed(row, result.reason, result.errorCode);
            m_failedId = id;
        }
        next.activity = PumpStatus::Activity::Failed;
        next.name = m_copyingName;
        next.reason = result.reason;
    }
    countInto(next);
    publish(next);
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
