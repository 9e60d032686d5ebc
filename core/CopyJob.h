#pragma once

#include "core/FileCopy.h"
#include "core/WorkerCall.h"

#include <QList>
#include <QObject>

#include <memory>

// Runs one file copy on a worker thread so the window keeps painting and
// taking input while a large file is written.
class CopyJob : public QObject
{
    Q_OBJECT

public:
    explicit CopyJob(WorkerPool *pool, QObject *parent = nullptr);
    ~CopyJob() override;

    // True from start() until finished() has been emitted or the copy was abandoned.
    bool isBusy() const { return m_call.isBusy(); }
    // `sourceMount`: the key of the mount the source lies on (WorkerPool::mountOf),
    // which the copy is charged to; empty: the one its path names.
    void start(const QByteArray &source, const QByteArray &folder,
               const FileCopy::Options &options = {}, const QByteArray &sourceMount = {});
    // Tells the worker to stop, interrupts a call it is blocked in, and stops
    // waiting for it: the job is free at once and reports nothing for that
    // copy. The worker removes its temporary file when it gets to run again.
    // Returns the stopped copy's worker, or nothing when no copy ran.
    QFuture<FileCopy::Result> abandon();
    // Stopped copies whose workers have not returned yet.
    bool hasStragglers() const;
    // Interrupts the stopped copies again, in case a signal came just before
    // the worker entered a blocking call.
    void nudgeStragglers();
    // Blocks until the worker is done and finished() has been emitted.
    void waitForFinished();

    qint64 elapsedMs() const { return m_call.elapsedMs(); }
    qint64 bytesDone() const { return m_control ? qint64(m_control->bytesDone) : 0; }
    // Grows whenever the copy moves bytes or a call into a file system returns.
    quint64 progressMark() const
    {
        return m_control ? quint64(m_control->bytesDone) + m_control->steps : 0;
    }
    // The side the copy waits on now.
    FileCopy::Side side() const
    {
        return m_control ? m_control->side.load() : FileCopy::Side::None;
    }
    // 0..100, or -1 while the size is not known yet.
    int percent() const;

signals:
    void finished(const FileCopy::Result &result);

private:
    std::shared_ptr<FileCopy::Control> m_control;
    WorkerCall<FileCopy::Result> m_call;
    QList<std::pair<std::shared_ptr<FileCopy::Control>, QFuture<FileCopy::Result>>> m_stragglers;
};
