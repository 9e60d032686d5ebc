#pragma once

#include "core/CopyReason.h"
#include "core/FileIdentity.h"
#include "core/WorkerPool.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QString>

// The files waiting to be copied, in drop order. Entries whose copy failed stay
// in the list, marked, until the user retries or removes them; the pump passes
// over them.
class CopyQueue : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class State : quint8
    {
        Waiting,
        Copying,
        Failed
    };
    // What a view needs besides the displayed path, to mark failures.
    enum Role
    {
        StateRole = Qt::UserRole + 1, // State, as int
        ReasonRole,                   // CopyReason of a failed entry
        ErrorCodeRole                 // errno of a failed entry's failing step, 0 if none
    };

    // Why a dropped path was passed over.
    enum class Skip : quint8
    {
        Folder,
        Missing,
        NotRegular, // a device, a FIFO, a socket, a link to none of these...
        Mixed       // several paths, for different reasons
    };
    Q_ENUM(Skip)
    // What one drop passed over: how many paths, the first, and why.
    struct Skipped
    {
        qsizetype count = 0;
        QByteArray first;
        Skip why = Skip::NotRegular;
    };

    explicit CopyQueue(QObject *parent = nullptr);
    ~CopyQueue() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Appends, in order, the paths that name regular files (or links to them).
    // The paths are looked at on a worker thread (a stalled share must not
    // hold the window); drops enter in the order they were made.
    void appendFiles(const QList<QByteArray> &paths);
    // Drops still being looked at.
    bool isTakingIn() const { return !m_intakes.isEmpty(); }
    // Blocks until every drop so far has entered (tests, benchmarks).
    void waitForIntake();

    int count() const { return int(m_entries.size()); }
    // Entries not marked failed: waiting or being copied.
    int pendingCount() const { return count() - m_failedCount; }
    int failedCount() const { return m_failedCount; }

    // Row of the first entry that is waiting, or -1.
    int firstWaiting() const;
    QByteArray path(int row) const { return m_entries.at(row).path; }
    // Which file the path named when it was dropped.
    FileIdentity identity(int row) const { return m_entries.at(row).identity; }
    State state(int row) const { return m_entries.at(row).state; }
    CopyReason reason(int row) const { return m_entries.at(row).reason; }
    int errorCode(int row) const { return m_entries.at(row).errorCode; }
    quint64 id(int row) const { return m_entries.at(row).id; }
    int rowOf(quint64 id) const;
    QList<int> failedRows() const;

    void setCopying(int row);
    void setFailed(int row, CopyReason reason, int errorCode = 0);
    // Back to waiting, after a copy that the destination stopped.
    void setWaiting(int row);
    // Failed rows among `rows` go back to waiting; returns how many did.
    int retry(const QList<int> &rows);
    // Takes the rows out, whatever their state: the caller stops a copy first.
    // Contiguous rows go in one step, and a removal of nearly everything is one reset.
    void removeRows(QList<int> rows);
    void removeFailed() { removeRows(failedRows()); }
    // Takes out an entry whose copy has succeeded.
    void removeCopied(int row);

signals:
    // A drop had paths that are not files; they are not queued.
    void skipped(const CopyQueue::Skipped &what);

private:
    struct Entry
    {
        QByteArray path;
        FileIdentity identity;
        quint64 id = 0;
        State state = State::Waiting;
        CopyReason reason = CopyReason::None;
        int errorCode = 0; // what the system said, for a reason the words do not cover
    };
    struct Intake
    {
        QList<QByteArray> files;
        QList<FileIdentity> identities; // one per file
        qsizetype skipped = 0;
        QList<QByteArray> skippedExamples;
        Skip why = Skip::NotRegular;
    };

    static Intake lookAt(const QList<QByteArray> &paths);
    static Skip whyNotQueueable(const QByteArray &path);
    void setState(int row, State state, CopyReason reason = CopyReason::None, int errorCode = 0);
    void appendChecked(Intake intake);
    void takeFinishedIntakes();

    QList<Entry> m_entries;
    // One thread: drops are looked at one after the other.
    WorkerPool m_pool{1};
    QList<QFutureWatcher<Intake> *> m_intakes;
    int m_failedCount = 0;
    quint64 m_nextId = 1;
};
Q_DECLARE_METATYPE(CopyQueue::Skipped)
