#pragma once

#include "core/CopyJob.h"
#include "core/PumpStatus.h"

#include <QByteArray>
#include <QObject>

class CopyQueue;

// Empties the queue into the destination folder, at most one file per tick,
// and decides what the status bar says. The copy itself runs on a worker
// thread; a tick never starts a copy while another is running.
class CopyPump : public QObject
{
    Q_OBJECT

public:
    CopyPump(CopyQueue *queue, QObject *parent = nullptr);

    // The folder that copies go to, as raw bytes; empty means none is set.
    void setDestination(const QByteArray &folder) { m_destination = folder; }
    QByteArray destination() const { return m_destination; }

    // Successful copies since the window was created.
    int copiedCount() const { return CopiedCount; }
    void resetCopiedCount() { CopiedCount = 0; }

    // One pass of the pump.
    void tick();

    bool isCopying() const { return m_job.isBusy(); }
    // Nothing a tick could do until the queue or the destination changes.
    bool isSettled() const;
    // For shutdown: stop the running copy; its temporary file goes with it.
    void cancel() { m_job.cancelAndWait(); }
    // Blocks until the running copy is done and its outcome applied.
    void waitForCopy() { m_job.waitForFinished(); }

    const PumpStatus &status() const { return m_status; }

signals:
    // Only emitted when the status really changes, so an idle tick repaints nothing.
    void statusChanged(const PumpStatus &status);
    // A copy has ended, successfully or not.
    void copyFinished(bool ok);

private:
    void publish(PumpStatus status);
    void onCopyFinished(const FileCopy::Result &result);
    PumpStatus copying() const;

    CopyQueue *m_queue;
    CopyJob m_job;
    QByteArray m_destination;
    int CopiedCount = 0;
    quint64 m_copyingId = 0;
    QString m_copyingName;
    // A failure stays on display until the next copy starts.
    bool m_showingFailure = false;
    PumpStatus m_status;
};
