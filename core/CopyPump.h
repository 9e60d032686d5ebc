#pragma once

#include "core/CopyJob.h"
#include "core/DestinationProbe.h"
#include "core/PumpStatus.h"
#include "core/WorkerCall.h"
#include "core/WorkerPool.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <vector>

class CopyQueue;

// Empties the queue into the destination folder, at most one file per tick,
// and decides what the status bar says. Nothing here touches a file system on
// the calling thread: the destination is looked at and the copy runs on
// worker threads, and a tick never starts a copy while another is running.
class CopyPump : public QObject
{
    Q_OBJECT

public:
    // Runs its file-system calls on `pool`, which must outlive the pump.
    explicit CopyPump(CopyQueue *queue, WorkerPool *pool, QObject *parent = nullptr);
    ~CopyPump() override;

    // The folder that copies go to, as raw bytes; empty means none is set. A
    // new destination is looked at once; the file system it is found on is
    // the one copies go to from then on.
    void setDestination(const QByteArray &folder);
    QByteArray destination() const { return m_destination; }
    // Whether the last look found the destination to be a usable folder.
    bool destinationIsFolder() const
    {
        return m_destinationKnown && m_destinationReason == CopyReason::None;
    }

    // Successful copies since the window was created.
    int copiedCount() const { return CopiedCount; }
    void resetCopiedCount() { CopiedCount = 0; }

    // One pass of the pump.
    void tick();
    // No copy starts when the pending look at the destination answers; the
    // next tick asks again. The window holds its ticks while the user edits
    // the destination, so files wait for the folder being typed.
    void holdCopies() { m_copyWhenChecked = false; }

    bool isCopying() const { return m_job->isBusy(); }
    // Copies set aside because their source stopped answering; they go on
    // beside the queue and count when they end.
    int setAsideCount() const { return int(m_setAside.size()); }
    // Nothing a tick could do until the queue or the destination changes.
    bool isSettled() const;
    // Takes rows out of the queue; the copy of one of them is stopped first
    // (its temporary file goes, the old target stays) and the pump moves on.
    void removeRows(const QList<int> &rows);
    // For shutdown: stops the running copy without waiting for it.
    void stop();
    // Waits up to `ms` for every worker, so a stopped copy can remove its
    // temporary file; false when one is still blocked in the kernel.
    bool waitForWorkers(int ms) { return workers()->waitForDone(ms); }

    // Block until the pending look at the destination has answered, and
    // until the copy it started is done (tests).
    void waitForCheck() { m_probe.waitForResult(); }
    void waitForCopy();

    const PumpStatus &status() const { return m_status; }
    // Threads for other looks at the file system that must not hold the window.
    WorkerPool *workers() const { return m_workers; }

    // A copy that moves no byte and finishes no call for this long waits on a
    // side that does not answer: its source (the copy is set aside, goes on
    // when the source answers, and the queue goes on with files elsewhere) or
    // the destination (files wait, and the status bar says so).
    // Longer than the 5-15 s a NAS or USB disk takes to spin up, so a waking
    // disk is slow, not dead. A look at the destination is late after as long.
    static constexpr int StallMs = 20000;
    void setStallMs(int ms) { m_stallMs = ms; }
    // What every copy starts from; the pump sets the device it confirmed
    // (tests hold a copy's worker through Options::capacity).
    void setCopyOptions(FileCopy::Options options) { m_copyOptions = std::move(options); }
    // Stands in for the file system when looking at the destination (tests).
    void setDestinationInspector(DestinationProbe::Inspector inspector)
    {
        m_probe.setInspector(std::move(inspector));
    }

signals:
    // Only emitted when the status really changes, so an idle tick repaints nothing.
    void statusChanged(const PumpStatus &status);
    // A copy has ended, successfully or not.
    void copyFinished(bool ok);

private:
    void publish(PumpStatus status);
    void onChecked(const QByteArray &folder, const DestinationProbe::Result &result);
    void onCopyFinished(const FileCopy::Result &result);
    void onSetAsideFinished(CopyJob *job, const FileCopy::Result &result);
    CopyJob *newJob();
    void startCopy(int row);
    PumpStatus copyingStatus();
    PumpStatus waiting(CopyReason reason) const;
    void countInto(PumpStatus &status) const;
    void forgetGoneFailure();
    void noteNotResponding();
    int nextHead() const;
    PumpStatus idleStatus() const;
    PumpStatus setAsideStuckCopy();
    void watchSetAside();
    bool sourceHangs(quint64 device) const;
    static bool holdsTheFolder(CopyReason reason);

    // A copy set aside because its source stopped answering: it goes on, and
    // the pump watches it.
    struct SetAside
    {
        CopyJob *job = nullptr; // owned; still running, or stopped and waited for
        quint64 id = 0;         // 0 once the entry was removed and the copy stopped
        quint64 device = 0;     // where its source lies
        QString name;
        quint64 mark = 0; // its progress when last seen
        QElapsedTimer quiet;
        bool hangs = true; // not moving for longer than the stall time
    };

    CopyQueue *m_queue;
    WorkerPool *m_workers;
    CopyJob *m_job; // the copy in front; owned
    DestinationProbe m_probe;
    std::vector<SetAside> m_setAside;
    QByteArray m_copyingPath;
    QByteArray m_destination;
    // st_dev the destination was confirmed on, and its st_ino there: the
    // folder the user chose; 0 until it is confirmed. Where its file system
    // renumbers folders, its owner stands in for the number.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    qint64 m_owner = -1;
    bool m_stableIds = true;
    // A copy found the folder itself refusing files (read-only, no permission):
    // files wait, and a copy tries again after a pause.
    bool m_held = false;
    CopyReason m_heldReason = CopyReason::None;
    QElapsedTimer m_heldClock;
    bool m_destinationKnown = false;
    CopyReason m_destinationReason = CopyReason::None;
    // A tick asked for the pending look, to copy when it answers.
    bool m_copyWhenChecked = false;
    FileCopy::Options m_copyOptions;
    int CopiedCount = 0;
    quint64 m_copyingId = 0;
    QString m_copyingName;
    // The failed entry whose failure is on display; 0 for none.
    quint64 m_failedId = 0;
    quint64 m_progressMark = 0;
    QElapsedTimer m_progressClock;
    // The destination was looked at for a copy that does not move; when.
    bool m_stallProbed = false;
    bool m_stallLogged = false;
    int m_stallMs = StallMs;
    PumpStatus m_status;
};
