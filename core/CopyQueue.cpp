#include "core/CopyQueue.h"

#include "core/Log.h"
#include "core/RawPath.h"
#include "core/System.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {
constexpr qsizetype SkippedExamples = 3;
// Past this many separate ranges one reset is cheaper than the removals.
constexpr qsizetype MaxRemovedRanges = 64;

// The folders walked so far in one look: the paths of a drop mostly share one.
using WalkedFolders = QHash<QByteArray, std::pair<PathWalk, PathWalk::End>>;

// Walks `walk` on as far as `charged` allows, walking the folder it names
// once for all the names in it.
PathWalk::End walkOn(PathWalk &walk, const QByteArray &charged, const MountTable::Snapshot &table,
                     WalkedFolders &folders)
{
    if (walk.remaining.size() < 2)
        return walk.walkOn(charged, table);
    PathWalk folder = walk;
    const QByteArray name = folder.remaining.takeFirst();
    QByteArray key = folder.prefix;
    for (const QByteArray &part : std::as_const(folder.remaining))
        key += '\0' + part;
    auto known = folders.constFind(key);
    if (known == folders.cend()) {
        const PathWalk::End end = folder.walkOn(charged, table);
        known = folders.insert(key, {std::move(folder), end});
    }
    walk = known->first.child(name);
    switch (known->second) {
    case PathWalk::End::Resolved:
    case PathWalk::End::KnownFolder:
        return walk.walkOn(charged, table);
    case PathWalk::End::OtherMount:
    case PathWalk::End::Unknown:
        break;
    }
    return known->second;
}
} // namespace

struct CopyQueue::Check
{
    // What the look found at one path: the file to queue, or why not.
    struct Look
    {
        std::optional<FileIdentity> file;
        Skip why = Skip::NotRegular;
        // Not looked at: the path goes on into another mount, to be looked
        // at by a look charged to that mount, from where this one stopped.
        std::optional<PathWalk> onward;
    };

    explicit Check(CopyQueue *owner)
        : queue(owner), call(owner->m_pool, [this, owner](const QList<Look> &files) {
              answer = files;
              answered = true;
              // Taken in a later pass: this call is still on the stack.
              QMetaObject::invokeMethod(owner, &CopyQueue::takeAnswers, Qt::QueuedConnection);
          })
    {
        clock.start();
    }

    void start(const Checker &testChecker); // empty: the walk and the file system tell

    QByteArray mount; // the mount the look is charged to
    quint64 serial = 0;
    quint64 after = 0; // the look at the drop's part before this one, taken first
    QList<quint64> ids;
    QList<QByteArray> paths;
    QList<PathWalk> walks; // where each path's walk goes on; empty: from the start
    QList<Look> answer;    // one per id
    bool answered = false;
    bool late = false;
    QElapsedTimer clock; // since the drop
    CopyQueue *queue;
    WorkerCall<QList<Look>> call;
};

struct CopyQueue::Sorting
{
    struct Group
    {
        QByteArray mount;
        QList<quint64> ids;
        QList<QByteArray> paths;
    };

    explicit Sorting(CopyQueue *owner)
        : call(owner->m_pool, [this, owner](const QList<Group> &sorted) {
              groups = sorted;
              answered = true;
              // Taken in a later pass: this call is still on the stack.
              QMetaObject::invokeMethod(owner, &CopyQueue::takeSorted, Qt::QueuedConnection);
          })
    {
        clock.start();
    }

    QList<quint64> ids; // the drop's entries, for the late marker
    QList<Group> groups;
    bool answered = false;
    bool late = false;
    QElapsedTimer clock; // since the drop
    WorkerCall<QList<Group>> call;
};

CopyQueue::CopyQueue(WorkerPool *pool, QObject *parent) : QAbstractListModel(parent), m_pool(pool)
{
}

CopyQueue::~CopyQueue()
{
    // Looks not started yet are dropped; running ones answer no one.
    for (const auto &sorting : m_sortings)
        sorting->call.forget();
    m_sortings.clear();
    for (const auto &check : m_checks)
        check->call.forget();
    m_checks.clear();
}

int CopyQueue::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CopyQueue::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return RawPath::display(entry.path);
    case StateRole:
        return int(entry.state);
    case ReasonRole:
        return QVariant::fromValue(entry.reason);
    case ErrorCodeRole:
        return entry.errorCode;
    default:
        return {};
    }
}

CopyQueue::Skip CopyQueue::whyNotQueueable(const QByteArray &path)
{
    if (RawPath::isExistingFolder(path))
        return Skip::Folder;
    return System::namesNothing(path) ? Skip::Missing : Skip::NotRegular;
}

void CopyQueue::appendFiles(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return;
    auto sorting = std::make_unique<Sorting>(this);
    const int first = count();
    beginInsertRows({}, first, first + int(paths.size()) - 1);
    const qsizetype needed = m_entries.size() + paths.size();
    if (needed > m_entries.capacity()) {
        // Grown by half at least, so that many small drops onto a long queue
        // do not copy it each time.
        m_entries.reserve(std::max(needed, m_entries.size() + m_entries.size() / 2));
        // A drop of 100,000 files fills about 10 MB of new rows at once.
        System::preferLargePages(m_entries.data() + m_entries.size(),
                                 std::size_t(m_entries.capacity() - m_entries.size()) *
                                     sizeof(Entry));
    }
    sorting->ids.reserve(paths.size());
    for (const QByteArray &path : paths) {
        sorting->ids.append(m_nextId);
        m_entries.append(Entry{path, {}, m_nextId++, State::Checking, CopyReason::None});
    }
    endInsertRows();
    qCInfo(lcQueue).nospace() << "dropped " << paths.size() << " path(s), " << count()
                              << " in the queue; looking at them";

    // One look per mount, so that a share that stops answering holds only
    // the entries that lie on it. Finding the mounts asks no file system,
    // but for 100,000 names it would hold the window's thread for tens of
    // milliseconds: it runs on a worker charged to no mount.
    // The table too is read there when the mounts have changed: 1,000 lines
    // on a host with containers.
    sorting->call.startOn({}, [paths, ids = sorting->ids, mounts = m_pool->sharedMounts()] {
        const QList<QByteArray> keys = mounts->snapshot().keysOf(paths);
        QList<Sorting::Group> groups;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QByteArray &mount = keys.at(i);
            // Few mounts per drop, mostly one: the last group is the likely one.
            auto group = std::find_if(groups.rbegin(), groups.rend(),
                                      [&mount](const auto &g) { return g.mount == mount; });
            if (group == groups.rend()) {
                groups.append(Sorting::Group{mount, {}, {}});
                group = groups.rbegin();
            }
            group->ids.append(ids.at(i));
            group->paths.append(paths.at(i));
        }
        return groups;
    });
    m_sortings.push_back(std::move(sorting));
    QTimer::singleShot(m_lateCheckMs, Qt::PreciseTimer, this, &CopyQueue::markLate);
}

void CopyQueue::takeSorted()
{
    for (auto it = m_sortings.begin(); it != m_sortings.end();) {
        Sorting &sorting = **it;
        if (!sorting.answered) {
            ++it;
            continue;
        }
        for (Sorting::Group &group : sorting.groups) {
            // Entries removed while they were sorted need no look.
            if (std::none_of(group.ids.cbegin(), group.ids.cend(),
                             [this](quint64 id) { return rowOf(id) >= 0; }))
                continue;
            // Many files on one mount are looked at in parts, side by side:
            // on a busy machine two threads get more of it than one. One
            // place on the mount stays free for the copy.
            const qsizetype size = group.ids.size();
            const qsizetype parts = size >= 2 * LookPartMin ? LookParts : 1;
            quint64 before = 0;
            for (qsizetype part = 0; part < parts; ++part) {
                auto check = std::make_unique<Check>(this);
                check->mount = group.mount;
                if (parts == 1) {
                    check->ids = std::move(group.ids);
                    check->paths = std::move(group.paths);
                } else {
                    const qsizetype from = size * part / parts, to = size * (part + 1) / parts;
                    check->ids = group.ids.sliced(from, to - from);
                    check->paths = group.paths.sliced(from, to - from);
                }
                check->serial = m_nextCheck++;
                check->after = std::exchange(before, check->serial);
                check->clock = sorting.clock;
                check->late = sorting.late;
                check->start(m_checker);
                m_checks.push_back(std::move(check));
            }
        }
        it = m_sortings.erase(it);
    }
}

// The look runs on a worker charged to `mount`, and asks no other file system:
// each path is followed to where it really lies, and one that goes on into
// another mount (a link into a share) is handed on, its place here freed.
void CopyQueue::Check::start(const Checker &testChecker)
{
    call.startOn({mount}, [testChecker, charged = mount, paths = paths, walks = walks,
                           mounts = queue->m_pool->sharedMounts()]() mutable {
        // Read here, like the sorting's, if the mounts have changed since.
        const MountTable::Snapshot table = mounts->snapshot();
        QList<Look> files;
        files.reserve(paths.size());
        WalkedFolders folders, dropFolders;
        QHash<quint64, bool> keepsIds; // per device: asked once, not per file
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QByteArray &path = paths.at(i);
            PathWalk walk;
            PathWalk::End end;
            const qsizetype slash = path.lastIndexOf('/');
            if (!walks.isEmpty()) {
                walk = std::move(walks[i]);
                end = ::walkOn(walk, charged, table, folders);
            } else if (slash > 0) {
                // Dropped paths are looked up by their folder as written: most
                // share it, and need not be taken apart one by one.
                const QByteArray folder = path.left(slash);
                auto known = dropFolders.constFind(folder);
                if (known == dropFolders.cend()) {
                    PathWalk walked = PathWalk::of(folder, table);
                    const PathWalk::End walkedEnd = ::walkOn(walked, charged, table, folders);
                    known = dropFolders.insert(folder, {std::move(walked), walkedEnd});
                }
                walk = known->first.child(path.mid(slash + 1));
                end = known->second == PathWalk::End::Resolved ||
                              known->second == PathWalk::End::KnownFolder
                          ? walk.walkOn(charged, table)
                          : known->second;
            } else {
                walk = PathWalk::of(path, table);
                end = ::walkOn(walk, charged, table, folders);
            }
            switch (end) {
            case PathWalk::End::OtherMount:
                files.append(Look{std::nullopt, Skip::NotRegular, std::move(walk)});
                continue;
            case PathWalk::End::KnownFolder:
                files.append(Look{std::nullopt, Skip::Folder, std::nullopt});
                continue;
            case PathWalk::End::Resolved:
            case PathWalk::End::Unknown:
                break;
            }
            FileIdentity identity;
            if (!testChecker && walk.regularFile) {
                // The walk's last call has seen the file: no need to ask again.
                identity = *walk.regularFile;
                auto keeps = keepsIds.constFind(identity.device);
                if (keeps == keepsIds.cend())
                    keeps = keepsIds.insert(identity.device, fileSystemKeepsIds(path));
                identity.stableIds = *keeps;
                files.append(Look{identity, Skip::NotRegular, std::nullopt});
                continue;
            }
            const bool found =
                testChecker ? testChecker(path, &identity) : regularFileIdentity(path, &identity);
            // Asked again only for what is passed over: rare, and the window says why.
            files.append(found ? Look{identity, Skip::NotRegular, std::nullopt}
                               : Look{std::nullopt, whyNotQueueable(path), std::nullopt});
        }
        return files;
    });
}

void CopyQueue::waitForIntake()
{
    // Answers may hand paths on to new looks.
    const auto waiting = [this] {
        return std::any_of(m_checks.cbegin(), m_checks.cend(),
                           [](const auto &check) { return check->call.isBusy(); });
    };
    for (const auto &sorting : m_sortings)
        sorting->call.waitForResult();
    takeSorted();
    do {
        for (const auto &check : m_checks)
            check->call.waitForResult();
        takeAnswers();
    } while (waiting());
}

int CopyQueue::looksUnanswered() const
{
    return int(std::count_if(m_checks.cbegin(), m_checks.cend(),
                             [](const auto &check) { return !check->answered; }));
}

QByteArray CopyQueue::mount(int row) const
{
    const Entry &entry = m_entries.at(row);
    if (entry.identity.isKnown()) {
        const QByteArray key = WorkerPool::mountOfDevice(entry.identity.device);
        if (!key.isEmpty())
            return key;
    }
    return m_pool->mountOf(entry.path);
}

void CopyQueue::takeAnswers()
{
    QList<int> skipped;
    QStringList examples;
    QByteArray firstSkipped;
    Skip why = Skip::NotRegular;
    int firstChanged = count(), lastChanged = -1;
    std::vector<std::unique_ptr<Check>> onward;
    for (auto it = m_checks.begin(); it != m_checks.end();) {
        Check &check = **it;
        // The parts of a drop's look come into the queue in the drop's order,
        // whichever answers first, so the copy goes down the drop in order.
        const bool behind = check.after != 0 && std::any_of(m_checks.cbegin(), m_checks.cend(),
                                                            [&check](const auto &c) {
                                                                return c->serial == check.after;
                                                            });
        if (!check.answered || behind) {
            ++it;
            continue;
        }
        qsizetype taken = 0;
        for (qsizetype i = 0; i < check.ids.size(); ++i) {
            const int row = rowOf(check.ids.at(i));
            if (row < 0 || m_entries.at(row).state != State::Checking)
                continue; // removed meanwhile
            Check::Look look = check.answer.value(i);
            if (look.onward) {
                // One look per mount the drop's paths go on into.
                const auto next = std::find_if(onward.begin(), onward.end(), [&](const auto &c) {
                    return c->mount == look.onward->mount && c->clock == check.clock;
                });
                Check *to = next != onward.end() ? next->get() : nullptr;
                if (!to) {
                    onward.push_back(std::make_unique<Check>(this));
                    to = onward.back().get();
                    to->serial = m_nextCheck++;
                    to->mount = look.onward->mount;
                    to->clock = check.clock;
                    to->late = check.late;
                }
                to->ids.append(check.ids.at(i));
                to->paths.append(check.paths.at(i));
                to->walks.append(std::move(*look.onward));
                continue;
            }
            if (look.file) {
                ++taken;
                m_entries[row].identity = *look.file;
                m_entries[row].state = State::Waiting;
                m_entries[row].reason = CopyReason::None;
                firstChanged = std::min(firstChanged, row);
                lastChanged = std::max(lastChanged, row);
            } else {
                why = skipped.isEmpty() || why == look.why ? look.why : Skip::Mixed;
                if (skipped.isEmpty())
                    firstSkipped = check.paths.at(i);
                skipped.append(row);
                if (examples.size() < SkippedExamples)
                    examples.append(RawPath::display(check.paths.at(i)));
            }
        }
        if (taken > 0)
            qCInfo(lcQueue).nospace()
                << "queued " << taken << " files, " << count() << " in the queue";
        if (check.late)
            qCInfo(lcQueue).noquote() << "the late look at" << RawPath::display(check.paths.first())
                                      << "has answered after" << check.clock.elapsed() << "ms";
        it = m_checks.erase(it);
    }
    if (!onward.empty()) {
        qint64 sooner = m_lateCheckMs;
        for (auto &check : onward) {
            qCInfo(lcQueue).noquote()
                << "the look at" << RawPath::display(check->paths.first()) << "and"
                << check->paths.size() - 1 << "other path(s) goes on into mount" << check->mount;
            check->start(m_checker);
            if (!check->late)
                sooner = std::min(sooner, m_lateCheckMs - check->clock.elapsed());
            m_checks.push_back(std::move(check));
        }
        QTimer::singleShot(std::max<qint64>(sooner, 0), Qt::PreciseTimer, this,
                           &CopyQueue::markLate);
    }
    // One signal for the span: a drop of many files must not repaint row by row.
    if (lastChanged >= 0)
        emit dataChanged(index(firstChanged), index(lastChanged));
    if (!skipped.isEmpty()) {
        qCInfo(lcQueue).noquote() << "drop: skipped" << skipped.size()
                                  << "path(s) that are not regular files, e.g."
                                  << examples.join(QStringLiteral(", "));
        emit this->skipped({skipped.size(), firstSkipped, why});
        removeRows(skipped);
    }
}

void CopyQueue::markLate()
{
    int firstChanged = count(), lastChanged = -1;
    const auto markRows = [&](const QList<quint64> &ids) {
        for (quint64 id : ids) {
            const int row = rowOf(id);
            if (row < 0 || m_entries.at(row).state != State::Checking)
                continue;
            m_entries[row].reason = CopyReason::SourceNotResponding;
            firstChanged = std::min(firstChanged, row);
            lastChanged = std::max(lastChanged, row);
        }
    };
    // A timer may fire a little early.
    const auto due = [this](const QElapsedTimer &clock) {
        return clock.elapsed() >= m_lateCheckMs * 19 / 20;
    };
    for (const auto &sorting : m_sortings) {
        // Sorting asks no file system: only a pool whose every thread is held
        // by shares that stopped answering keeps it waiting.
        if (sorting->answered || sorting->late || !due(sorting->clock))
            continue;
        sorting->late = true;
        qCWarning(lcQueue) << "a drop of" << sorting->ids.size()
                           << "path(s) waits for a worker; every one is busy";
        markRows(sorting->ids);
    }
    for (const auto &check : m_checks) {
        if (check->answered || check->late || !due(check->clock))
            continue;
        check->late = true;
        qCWarning(lcQueue).noquote()
            << "the look at" << RawPath::display(check->paths.first()) << "and"
            << check->paths.size() - 1 << "other path(s) on its mount has not answered for"
            << check->clock.elapsed() << "ms";
        markRows(check->ids);
    }
    if (lastChanged >= 0)
        emit dataChanged(index(firstChanged), index(lastChanged));
}

void CopyQueue::forgetRemovedChecks()
{
    // A look whose entries are all gone is not waited for; one that has not
    // started yet never runs.
    for (auto it = m_checks.begin(); it != m_checks.end();) {
        Check &check = **it;
        const bool kept = std::any_of(check.ids.cbegin(), check.ids.cend(),
                                      [this](quint64 id) { return rowOf(id) >= 0; });
        if (kept || check.answered) {
            ++it;
            continue;
        }
        check.call.forget();
        it = m_checks.erase(it);
    }
}

int CopyQueue::firstWaiting() const
{
    // Failed entries are few and sit near the head; the scan stays short.
    for (int row = 0; row < count(); ++row) {
        if (m_entries.at(row).state == State::Waiting)
            return row;
    }
    return -1;
}

int CopyQueue::rowOf(quint64 entryId) const
{
    // Ids grow with the row: entries are only appended and removed.
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), entryId,
                                     [](const Entry &entry, quint64 id) { return entry.id < id; });
    if (it == m_entries.cend() || it->id != entryId)
        return -1;
    return int(it - m_entries.cbegin());
}

QList<int> CopyQueue::failedRows() const
{
    QList<int> rows;
    rows.reserve(m_failedCount);
    for (int row = 0; row < count() && rows.size() < m_failedCount; ++row) {
        if (m_entries.at(row).state == State::Failed)
            rows.append(row);
    }
    return rows;
}

void CopyQueue::setState(int row, State newState, CopyReason reason, int errorCode)
{
    Entry &entry = m_entries[row];
    if (entry.state == State::Failed)
        --m_failedCount;
    if (newState == State::Failed)
        ++m_failedCount;
    entry.state = newState;
    entry.reason = reason;
    entry.errorCode = errorCode;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void CopyQueue::setCopying(int row)
{
    setState(row, State::Copying);
}

void CopyQueue::setCopyingReason(int row, CopyReason reason)
{
    Q_ASSERT(m_entries.at(row).state == State::Copying);
    if (m_entries.at(row).reason != reason)
        setState(row, State::Copying, reason);
}

void CopyQueue::setFailed(int row, CopyReason reason, int errorCode)
{
    setState(row, State::Failed, reason, errorCode);
}

void CopyQueue::setWaiting(int row)
{
    setState(row, State::Waiting);
}

int CopyQueue::retry(const QList<int> &rows)
{
    int first = count(), last = -1, retried = 0;
    for (int row : rows) {
        if (row < 0 || row >= count() || m_entries.at(row).state != State::Failed)
            continue;
        Entry &entry = m_entries[row];
        entry.state = State::Waiting;
        entry.reason = CopyReason::None;
        entry.errorCode = 0;
        entry.retried = true;
        --m_failedCount;
        ++retried;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // One signal for the span: a retry of every entry must not repaint row by row.
    if (retried > 0)
        emit dataChanged(index(first), index(last));
    return retried;
}

void CopyQueue::removeRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return row < 0 || row >= count(); });
    if (rows.isEmpty())
        return;

    // Ranges of consecutive rows, last first so earlier rows keep their numbers.
    QList<std::pair<int, int>> ranges;
    for (int row : std::as_const(rows)) {
        if (!ranges.isEmpty() && ranges.back().second == row - 1)
            ranges.back().second = row;
        else
            ranges.append({row, row});
    }
    for (int row : std::as_const(rows)) {
        if (m_entries.at(row).state == State::Failed)
            --m_failedCount;
    }
    if (ranges.size() > MaxRemovedRanges) {
        beginResetModel();
        QList<Entry> kept;
        kept.reserve(m_entries.size() - rows.size());
        qsizetype next = 0;
        for (int row = 0; row < count(); ++row) {
            if (next < rows.size() && rows.at(next) == row)
                ++next;
            else
                kept.append(std::move(m_entries[row]));
        }
        m_entries = std::move(kept);
        endResetModel();
    } else {
        for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
            beginRemoveRows({}, it->first, it->second);
            m_entries.remove(it->first, it->second - it->first + 1);
            endRemoveRows();
        }
    }
    forgetRemovedChecks();
}

void CopyQueue::removeCopied(int row)
{
    Q_ASSERT(m_entries.at(row).state == State::Copying);
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}
