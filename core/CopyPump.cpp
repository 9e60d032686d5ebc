/*
 * Drives the CopyQueue through one current CopyJob. A file starts only after a DestinationProbe
 * answers for the destination folder, whose device, inode and owner are learned from the first
 * answer and compared on later ones. tick() then watches for stalls and publishes a PumpStatus. A
 * copy whose source stops answering is moved into m_setAside, and a fresh job takes m_job's place;
 * files on that source's device wait behind it while others go first. Folder refusals hold the
 * queue for HeldRetryMs, and other failures mark the row failed.
 */
#include "core/CopyPump.h"

#include "core/CopyQueue.h"
#include "core/Log.h"
#include "core/RawPath.h"

#include <algorithm>
#include <utility>

namespace {
// copyingStatus reports percent -1 until the copy has run this long.
constexpr qint64 ProgressAfterMs = 1000;
// How long files wait before a copy tries again a folder that refused them.
constexpr qint64 HeldRetryMs = 2000;
} // namespace

CopyPump::CopyPump(CopyQueue *queue, WorkerPool *pool, QObject *parent)
    : QObject(parent), m_queue(queue), m_workers(pool), m_job(nullptr), m_probe(pool)
{
    // Created here rather than in the initializer list, because newJob() connects a lambda that
    // captures this and builds on the worker pool already stored.
    m_job = newJob();
    connect(&m_probe, &DestinationProbe::checked, this, &CopyPump::onChecked);
}

CopyPump::~CopyPump()
{
    stop();
}

CopyJob *CopyPump::newJob()
{
    auto *job = new CopyJob(workers(), this);
    // After setAsideStuckCopy swaps in a new job, the old job's result no longer matches m_job and
    // goes to onSetAsideFinished instead.
    connect(job, &CopyJob::finished, this, [this, job](const FileCopy::Result &result) {
        if (job == m_job)
            onCopyFinished(result);
        else
            onSetAsideFinished(job, result);
    });
    return job;
}

void CopyPump::setDestination(const QByteArray &folder)
{
    // Setting the same folder again is the user confirming it where it is
    // now, e.g. on the stick mounted there since: look at it afresh.
    if (folder.isEmpty() && m_destination.isEmpty())
        return;
    // Device 0 marks the folder as not yet confirmed, so the next probe answer adopts whatever
    // folder is now at the path.
    m_destination = folder;
    m_device = 0;
    m_inode = 0;
    m_owner = -1;
    m_stableIds = true;
    m_held = false;
    m_heldReason = CopyReason::None;
    m_destinationKnown = false;
    m_destinationReason = CopyReason::None;
    m_copyWhenChecked = false;
    qCInfo(lcPump).noquote() << "destination set to" << RawPath::display(folder);
    // An empty folder cancels any pending look; any other folder is looked at at once.
    if (folder.isEmpty())
        m_probe.forget();
    else
        m_probe.check(folder);
}

void CopyPump::tick()
{
    // Set-aside and straggler state is refreshed first, so nextHead() below skips devices whose
    // copies hang right now.
    m_job->nudgeStragglers();
    watchSetAside();
    forgetGoneFailure();
    PumpStatus next = m_status;
    const int head = nextHead();
    // Once the pause has passed, the head falls through to the probe branch and the refusing
    // folder is tried again.
    if (m_held && m_heldClock.elapsed() >= HeldRetryMs)
        m_held = false;
    if (m_job->isBusy()) {
        next = copyingStatus();
    } else if (head >= 0 && m_destination.isEmpty()) {
        next.activity = PumpStatus::Activity::NoDestination;
        next.name.clear();
        next.reason = CopyReason::None;
    } else if (head >= 0 && m_held) {
        next = waiting(m_heldReason);
    } else if (head >= 0) {
        // The copy starts when the look at the destination answers.
        m_copyWhenChecked = true;
        // While a look is already running, only a look lasting longer than m_stallMs turns the
        // status into waiting.
        if (!m_probe.isBusy()) {
            m_probe.check(m_destination);
        } else if (m_probe.elapsedMs() > m_stallMs) {
            noteNotResponding();
            next = waiting(CopyReason::DestinationNotResponding);
        }
    } else if (m_failedId == 0) {
        next = idleStatus();
    }
    next.counted = true;
    countInto(next);
    publish(next);
}

PumpStatus CopyPump::idleStatus() const
{
    PumpStatus status = m_status;
    // Entries with id 0 are stopped copies kept only until their workers return, so they never
    // count as hanging.
    const auto hung = std::find_if(m_setAside.cbegin(), m_setAside.cend(),
                                   [](const SetAside &s) { return s.id != 0 && s.hangs; });
    if (hung != m_setAside.cend()) {
        status.activity = PumpStatus::Activity::Waiting;
        status.name = hung->name;
        status.reason = CopyReason::SourceNotResponding;
        return status;
    }
    // Hint is shown until the first file has been copied, and Advert after that.
    status.activity = CopiedCount == 0 ? PumpStatus::Activity::Hint : PumpStatus::Activity::Advert;
    status.name.clear();
    status.reason = CopyReason::None;
    return status;
}

bool CopyPump::isSettled() const
{
    // A copy set aside is watched until it ends: its source may answer any time.
    return !m_job->isBusy() && !m_probe.isBusy() && !m_job->hasStragglers() && m_setAside.empty() &&
           !m_held && (m_destination.isEmpty() || nextHead() < 0);
}

void CopyPump::removeRows(const QList<int> &rows)
{
    // The row is looked up before m_queue->removeRows runs, while the copying id still maps to a
    // row.
    if (m_job->isBusy() && rows.contains(m_queue->rowOf(m_copyingId))) {
        qCInfo(lcPump).noquote() << "stopping the copy of" << m_copyingName
                                 << "(removed from the queue)";
        m_job->abandon();
        // With id 0 the job counts as stopped; it reports nothing further for this copy.
        m_copyingId = 0;
    }
    for (SetAside &aside : m_setAside) {
        if (aside.id != 0 && rows.contains(m_queue->rowOf(aside.id))) {
            qCInfo(lcPump).noquote()
                << "stopping the set-aside copy of" << aside.name << "(removed from the queue)";
            aside.job->abandon();
            // Id 0 marks the entry as stopped; watchSetAside deletes it once its worker has
            // returned.
            aside.id = 0;
        }
    }
    m_queue->removeRows(rows);
}

void CopyPump::stop()
{
    if (m_job->isBusy())
        qCInfo(lcPump).noquote() << "stopping the copy of" << m_copyingName;
    m_job->abandon();
    m_copyingId = 0;
    for (SetAside &aside : m_setAside) {
        aside.job->abandon();
        aside.id = 0;
    }
    m_probe.forget();
}

void CopyPump::waitForCopy()
{
    // The probe is awaited first and the copy second.
    m_probe.waitForResult();
    m_job->waitForFinished();
}

void CopyPump::onChecked(const QByteArray &folder, const DestinationProbe::Result &result)
{
    // An answer about a folder set earlier is ignored.
    if (folder != m_destination)
        return;
    CopyReason reason = result.reason;
    if (result.isFolder()) {
        // The first answer that the path is a folder fixes the folder's identity; later answers
        // are compared with it.
        if (m_device == 0) {
            m_device = result.device;
            m_inode = result.inode;
            m_owner = result.owner;
            m_stableIds = result.stableIds;
            qCInfo(lcPump).noquote()
                << "destination" << RawPath::display(folder) << "confirmed on device" << m_device
                << "inode" << m_inode << (m_stableIds ? "" : "(renumbered by its file system)");
        } else if (result.device != m_device) {
            reason = CopyReason::DestinationUnavailable;
        } else if (result.inode != m_inode) {
            // A changed inode is accepted only when the file system does not keep ids stable and
            // the owner is unchanged.
            if (!m_stableIds && result.owner == m_owner) {
                // A FUSE driver numbered the folder anew once the kernel forgot it.
                qCInfo(lcPump).noquote()
                    << "destination" << RawPath::display(folder)
                    << "renumbered by its file system: inode" << m_inode << "→" << result.inode;
                m_inode = result.inode;
            } else {
                // Renamed away and another folder, or a link, put at the path.
                reason = CopyReason::DestinationReplaced;
            }
        }
    }
    // Logged only for the first answer or a change of reason, so a probe repeated every tick does
    // not flood the log.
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

    // std::exchange consumes the request. Looks started by copyingStatus during a stall find it
    // false, so they only record the answer and start no copy.
    if (!std::exchange(m_copyWhenChecked, false) || m_job->isBusy())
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
    m_failedId = 0;
    m_queue->setCopying(row);
    FileCopy::Options options = m_copyOptions;
    options.expectedDevice = m_device;
    // With unstable ids the inode is 0, and the copy checks the owner instead; with stable ids the
    // owner is -1 and the inode is checked.
    options.expectedInode = m_stableIds ? m_inode : 0;
    options.expectedOwner = m_stableIds ? -1 : m_owner;
    options.source = m_queue->identity(row);
    options.takeSourceAsItIsNow = m_queue->wasRetried(row);
    m_job->start(m_queue->path(row), m_destination, options, m_queue->mount(row));
    // The stall baseline starts from the new job's mark, so a stall is measured only from this
    // copy's start.
    m_progressMark = m_job->progressMark();
    m_progressClock.start();
    m_stallProbed = false;
    m_stallLogged = false;
}

PumpStatus CopyPump::copyingStatus()
{
    const quint64 mark = m_job->progressMark();
    if (mark != m_progressMark) {
        m_progressMark = mark;
        m_progressClock.start();
        m_stallProbed = false;
        m_stallLogged = false;
    } else if (m_progressClock.elapsed() > m_stallMs) {
        // Nothing moved: the side the copy waits on does not answer.
        FileCopy::Side side = m_job->side();
        // Example: when the side is Both, the first stalled tick starts a look. If the look
        // returns while the copy is still stuck, the source is the one at fault. If the look
        // itself runs longer than m_stallMs, the destination is.
        if (side == FileCopy::Side::Both || side == FileCopy::Side::None) {
            // One call reads and writes: a look at the destination tells which.
            if (!m_stallProbed) {
                m_stallProbed = true;
                m_probe.check(m_destination);
            } else if (!m_probe.isBusy()) {
                side = FileCopy::Side::Source;
            } else if (m_probe.elapsedMs() > m_stallMs) {
                side = FileCopy::Side::Destination;
            }
        }
        if (side == FileCopy::Side::Source)
            return setAsideStuckCopy();
        if (side == FileCopy::Side::Destination) {
            noteNotResponding();
            return waiting(CopyReason::DestinationNotResponding);
        }
    }
    PumpStatus status = m_status;
    status.counted = true;
    status.activity = PumpStatus::Activity::Copying;
    status.name = m_copyingName;
    status.reason = CopyReason::None;
    // The percent is shown only after ProgressAfterMs, so short copies show no number at all.
    status.percent = m_job->elapsedMs() > ProgressAfterMs ? m_job->percent() : -1;
    return status;
}

PumpStatus CopyPump::waiting(CopyReason reason) const
{
    // Counts and percent are carried over from the last published status; only activity, reason
    // and name change.
    PumpStatus status = m_status;
    status.activity = PumpStatus::Activity::Waiting;
    status.reason = reason;
    status.name.clear();
    return status;
}

void CopyPump::countInto(PumpStatus &status) const
{
    // Statuses not marked counted keep the counts they were copied with.
    if (!status.counted)
        return;
    status.copied = CopiedCount;
    status.remaining = m_queue->pendingCount();
    status.failed = m_queue->failedCount();
}

void CopyPump::noteNotResponding()
{
    // Logged once per stall. m_stallLogged is cleared when progress moves or a new copy starts.
    if (std::exchange(m_stallLogged, true))
        return;
    qCWarning(lcPump).noquote() << "destination" << RawPath::display(m_destination)
                                << "has not answered for" << m_stallMs << "ms"
                                << (m_job->isBusy()
                                        ? QStringLiteral("during the copy of ") + m_copyingName
                                        : QStringLiteral("when looked at"));
}

bool CopyPump::sourceHangs(quint64 device) const
{
    return std::any_of(m_setAside.cbegin(), m_setAside.cend(), [device](const SetAside &s) {
        return s.id != 0 && s.hangs && s.device == device;
    });
}

// Example: row 0 is waiting on a device whose set-aside copy hangs, and row 1 is waiting
// elsewhere, so row 1 is returned. If every waiting row lies on a hanging device, the result is
// -1.
int CopyPump::nextHead() const
{
    // Files on the file system of a set-aside copy that hangs would only hang
    // in turn: they wait for it, and the files elsewhere go first.
    int head = m_queue->firstWaiting();
    if (head < 0 || m_setAside.empty())
        return head;
    for (; head < m_queue->count(); ++head) {
        if (m_queue->state(head) == CopyQueue::State::Waiting &&
            !sourceHangs(m_queue->identity(head).device))
            return head;
    }
    return -1;
}

PumpStatus CopyPump::setAsideStuckCopy()
{
    SetAside aside;
    aside.id = std::exchange(m_copyingId, 0);
    // The stuck job stays alive in the entry while a fresh job becomes current, so the queue can
    // move on without waiting for its worker.
    aside.job = std::exchange(m_job, newJob());
    aside.name = m_copyingName;
    aside.mark = aside.job->progressMark();
    aside.quiet.start();
    const int row = m_queue->rowOf(aside.id);
    // A row that is gone leaves the device unset, and then the entry holds back no files.
    if (row >= 0) {
        aside.device = m_queue->identity(row).device;
        m_queue->setCopyingReason(row, CopyReason::SourceNotResponding);
    }
    qCWarning(lcPump).noquote() << "source" << RawPath::display(m_copyingPath)
                                << "has not answered for" << m_stallMs
                                << "ms; its copy goes on when it answers, and the files elsewhere "
                                   "go first";
    m_setAside.push_back(std::move(aside));
    PumpStatus status = m_status;
    status.activity = PumpStatus::Activity::Waiting;
    status.name = m_copyingName;
    status.reason = CopyReason::SourceNotResponding;
    countInto(status);
    return status;
}

void CopyPump::watchSetAside()
{
    // The loop advances by erase() or ++it, because erasing invalidates the element's iterator.
    for (auto it = m_setAside.begin(); it != m_setAside.end();) {
        SetAside &aside = *it;
        if (aside.id == 0) {
            // Stopped: kept until its worker has returned.
            aside.job->nudgeStragglers();
            if (!aside.job->hasStragglers()) {
                delete aside.job;
                it = m_setAside.erase(it);
                continue;
            }
            ++it;
            continue;
        }
        const int row = m_queue->rowOf(aside.id);
        const quint64 mark = aside.job->progressMark();
        // Any progress restarts the quiet clock and clears hangs, so files on that device can be
        // picked again.
        if (mark != aside.mark) {
            aside.mark = mark;
            aside.quiet.start();
            if (std::exchange(aside.hangs, false)) {
                qCInfo(lcPump).noquote()
                    << "the source of" << aside.name << "answers again; its copy goes on";
                if (row >= 0)
                    m_queue->setCopyingReason(row, CopyReason::None);
            }
        } else if (!aside.hangs && aside.quiet.elapsed() > m_stallMs &&
                   aside.job->side() != FileCopy::Side::Destination) {
            aside.hangs = true;
            qCWarning(lcPump).noquote()
                << "the source of" << aside.name << "has stopped answering again";
            if (row >= 0)
                m_queue->setCopyingReason(row, CopyReason::SourceNotResponding);
        }
        ++it;
    }
}

void CopyPump::onSetAsideFinished(CopyJob *job, const FileCopy::Result &result)
{
    const auto it = std::find_if(m_setAside.begin(), m_setAside.end(),
                                 [job](const SetAside &s) { return s.job == job; });
    if (it == m_setAside.end())
        return;
    const quint64 id = it->id;
    const QString name = it->name;
    m_setAside.erase(it);
    // deleteLater, because this runs inside the job's own finished signal.
    job->deleteLater();
    const int row = m_queue->rowOf(id);
    // A stopped entry or a removed row leaves nothing to report.
    if (id == 0 || row < 0)
        return;
    PumpStatus next = m_status;
    if (result.ok()) {
        ++CopiedCount;
        m_queue->removeCopied(row);
    } else if (holdsTheFolder(result.reason)) {
        m_queue->setWaiting(row);
    } else {
        m_queue->setFailed(row, result.reason, result.errorCode);
        // The failure is shown only while no other copy runs, so it does not hide the current
        // copy's status.
        if (!m_job->isBusy()) {
            m_failedId = id;
            next.activity = PumpStatus::Activity::Failed;
            next.name = name;
            next.reason = result.reason;
        }
    }
    countInto(next);
    publish(next);
    emit copyFinished(result.ok());
}

void CopyPump::forgetGoneFailure()
{
    if (m_failedId == 0)
        return;
    const int row = m_queue->rowOf(m_failedId);
    // Clearing the id lets tick() fall back to the idle status.
    if (row < 0 || m_queue->state(row) != CopyQueue::State::Failed)
        m_failedId = 0;
}

// What the folder says about itself, not about the file: files wait for it.
bool CopyPump::holdsTheFolder(CopyReason reason)
{
    // A lost connection counts as the folder's fault as well, so the file waits instead of
    // failing.
    switch (reason) {
    case CopyReason::DestinationMissing:
    case CopyReason::DestinationNotFolder:
    case CopyReason::DestinationUnavailable:
    case CopyReason::DestinationReplaced:
    case CopyReason::DestinationNotResponding:
    case CopyReason::DestinationReadOnly:
    case CopyReason::DestinationDenied:
    case CopyReason::DestinationCannotCreate:
    case CopyReason::ConnectionLost:
        return true;
    default:
        return false;
    }
}

void CopyPump::onCopyFinished(const FileCopy::Result &result)
{
    const quint64 id = std::exchange(m_copyingId, 0);
    const int row = m_queue->rowOf(id);
    PumpStatus next = m_status;
    if (result.ok()) {
        ++CopiedCount;
        // Clearing the held reason lets a later refusal with the same reason be logged again.
        m_heldReason = CopyReason::None;
        if (row >= 0)
            m_queue->removeCopied(row);
    } else if (holdsTheFolder(result.reason)) {
        // The folder is at fault, not the file: it waits, and so do the others.
        const bool swapped = result.reason == CopyReason::DestinationUnavailable ||
                             result.reason == CopyReason::DestinationReplaced;
        // A swapped or vanished folder is not held. The next tick looks at it again, and onChecked
        // starts the copy once the folder proves to be the confirmed one.
        if (swapped)
            qCWarning(lcPump).noquote() << "destination" << RawPath::display(m_destination)
                                        << (result.reason == CopyReason::DestinationReplaced
                                                ? "is another folder than the one confirmed"
                                                : "went away")
                                        << "during the copy of" << m_copyingName << "; files wait";
        else if (m_heldReason != result.reason)
            qCWarning(lcPump).noquote()
                << "destination" << RawPath::display(m_destination) << "refused the copy of"
                << m_copyingName << ":" << reasonName(result.reason)
                << "; files wait and it is tried again every" << HeldRetryMs << "ms";
        if (row >= 0)
            m_queue->setWaiting(row);
        // Recorded as the destination's state, so the next probe answer is logged when it differs.
        m_destinationKnown = true;
        m_destinationReason = result.reason;
        // A swapped or vanished folder waits for its look to say it is back;
        // one that refuses files is tried again after a pause.
        if (!swapped) {
            m_held = true;
            m_heldReason = result.reason;
            m_heldClock.start();
        }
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
    // A percent left over from an earlier status would make otherwise equal statuses differ and
    // emit needlessly.
    if (status.activity != PumpStatus::Activity::Copying)
        status.percent = -1;
    if (status == m_status)
        return;
    m_status = std::move(status);
    emit statusChanged(m_status);
}
