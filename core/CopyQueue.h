#pragma once

#include "core/CopyReason.h"
#include "core/FileIdentity.h"
#include "core/WorkerCall.h"
#include "core/WorkerPool.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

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
        Copying, // SourceNotResponding while its source does not answer; it goes on when it does
        Failed,
        Checking // dropped, not looked at yet; SourceNotResponding once the look is late
    };
    // What a view needs besides the displayed path, to mark failures.
    enum Role
    {
        StateRole = Qt::UserRole + 1, // State, as int
        ReasonRole,                   // CopyReason of a failed (or late checking) entry
        ErrorCodeRole                 // errno of a failed entry's failing step, 0 if none
    };
    // Whether a dropped path is a regular file to queue, and which; blocking,
    // run on a worker.
    using Checker = std::function<bool(const QByteArray &path, FileIdentity *identity)>;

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

    // Looks at drops on `pool`, which must outlive the queue.
    explicit CopyQueue(WorkerPool *pool, QObject *parent = nullptr);
    ~CopyQueue() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Appends the paths at once, in drop order, as entries being checked; they
    // are looked at on workers afterwards, one look per drop and mount, so a
    // share that stops answering holds only its own entries, also those
    // reached through a link. Entries that
    // are not regular files (or links to them) then leave the list.
    void appendFiles(const QList<QByteArray> &paths);
    // Drops still being looked at.
    bool isTakingIn() const { return !m_sortings.empty() || !m_checks.empty(); }
    // Blocks until every drop so far has been looked at (tests, benchmarks).
    void waitForIntake();
    // Looks that have not answered yet (tests).
    int looksUnanswered() const;
    // A look that has not answered after this long is said to be late: as
    // long as a copy may wait for a disk spinning up (CopyPump::StallMs).
    static constexpr int LateCheckMs = 20000;
    // A drop's files on one mount are looked at in this many parts, side by
    // side, when each part would hold this many at least.
    static constexpr int LookParts = 2;
    static constexpr int LookPartMin = 2000;
    static_assert(LookParts < WorkerPool::PerMount, "a copy needs a place beside the looks");
    void setLateCheckMs(int ms) { m_lateCheckMs = ms; }
    // Stands in for the file system when looking at dropped paths (tests).
    void setChecker(Checker checker) { m_checker = std::move(checker); }

    int count() const { return int(m_entries.size()); }
    // Entries not marked failed: being checked, waiting or being copied.
    int pendingCount() const { return count() - m_failedCount; }
    int failedCount() const { return m_failedCount; }

    // Row of the first entry that is waiting, or -1.
    int firstWaiting() const;
    QByteArray path(int row) const { return m_entries.at(row).path; }
    State state(int row) const { return m_entries.at(row).state; }
    // Which file the path named when it was dropped.
    FileIdentity identity(int row) const { return m_entries.at(row).identity; }
    // The user retried the entry: the file now at its path is what they want,
    // also if it was saved anew since the drop.
    bool wasRetried(int row) const { return m_entries.at(row).retried; }
    // The key of the mount the entry's file lies on (WorkerPool::mountOf):
    // the file system its identity names once it has been looked at, through
    // links and bind mounts; before that, the one its path names.
    QByteArray mount(int row) const;
    CopyReason reason(int row) const { return m_entries.at(row).reason; }
    int errorCode(int row) const { return m_entries.at(row).errorCode; }
    quint64 id(int row) const { return m_entries.at(row).id; }
    int rowOf(quint64 id) const;
    QList<int> failedRows() const;

    void setCopying(int row);
    // Why a copy is not moving (SourceNotResponding), or None once it moves again.
    void setCopyingReason(int row, CopyReason reason);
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
        bool retried = false;
    };
    // The look at the entries of one drop that lie on one mount.
    struct Check;
    // The entries of one drop sorted by the mount they lie on, before the looks.
    struct Sorting;

    static Skip whyNotQueueable(const QByteArray &path);
    void setState(int row, State state, CopyReason reason = CopyReason::None, int errorCode = 0);
    void takeAnswers();
    void takeSorted();
    void markLate();
    void forgetRemovedChecks();

    QList<Entry> m_entries;
    WorkerPool *m_pool;
    Checker m_checker;
    std::vector<std::unique_ptr<Sorting>> m_sortings;
    std::vector<std::unique_ptr<Check>> m_checks;
    int m_lateCheckMs = LateCheckMs;
    int m_failedCount = 0;
    quint64 m_nextId = 1;
    quint64 m_nextCheck = 1; // looks, numbered as they start
};
Q_DECLARE_METATYPE(CopyQueue::Skipped)
