#include "core/CopyQueue.h"

#include "core/Log.h"
#include "core/RawPath.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QFile>
#include <QFileInfo>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

namespace {
constexpr qsizetype SkippedExamples = 3;
// Past this many separate ranges one reset is cheaper than the removals.
constexpr qsizetype MaxRemovedRanges = 64;
} // namespace

CopyQueue::CopyQueue(QObject *parent) : QAbstractListModel(parent) {}

CopyQueue::~CopyQueue() = default;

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

CopyQueue::Intake CopyQueue::lookAt(const QList<QByteArray> &paths)
{
    Intake intake;
    intake.files.reserve(paths.size());
    intake.identities.reserve(paths.size());
    for (const QByteArray &path : paths) {
        FileIdentity identity;
        if (regularFileIdentity(path, &identity)) {
            intake.files.append(path);
            intake.identities.append(identity);
        } else {
            // Asked again only for what is passed over: rare, and the window says why.
            const Skip why = whyNotQueueable(path);
            intake.why = intake.skipped == 0 || intake.why == why ? why : Skip::Mixed;
            ++intake.skipped;
            if (intake.skippedExamples.size() < SkippedExamples)
                intake.skippedExamples.append(path);
        }
    }
    return intake;
}

CopyQueue::Skip CopyQueue::whyNotQueueable(const QByteArray &path)
{
    if (RawPath::isExistingFolder(path))
        return Skip::Folder;
#ifdef Q_OS_WIN
    return QFileInfo::exists(QFile::decodeName(path)) ? Skip::NotRegular : Skip::Missing;
#else
    struct stat st
    {
    };
    if (path.isEmpty() || RawPath::stat(path, &st, false))
        return Skip::NotRegular;
    return errno == ENOENT || errno == ENOTDIR ? Skip::Missing : Skip::NotRegular;
#endif
}

void CopyQueue::appendFiles(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return;
    auto *intake = new QFutureWatcher<Intake>(this);
    m_intakes.append(intake);
    connect(intake, &QFutureWatcherBase::finished, this, &CopyQueue::takeFinishedIntakes);
    intake->setFuture(QtConcurrent::run(m_pool.get(), &CopyQueue::lookAt, paths));
}

void CopyQueue::waitForIntake()
{
    for (QFutureWatcher<Intake> *intake : std::as_const(m_intakes))
        intake->waitForFinished();
    takeFinishedIntakes();
}

void CopyQueue::takeFinishedIntakes()
{
    while (!m_intakes.isEmpty() && m_intakes.first()->isFinished()) {
        QFutureWatcher<Intake> *intake = m_intakes.takeFirst();
        appendChecked(intake->result());
        intake->deleteLater();
    }
}

void CopyQueue::appendChecked(Intake intake)
{
    if (intake.skipped > 0) {
        QStringList examples;
        for (const QByteArray &path : std::as_const(intake.skippedExamples))
            examples.append(RawPath::display(path));
        qCInfo(lcQueue).noquote() << "drop: skipped" << intake.skipped
                                  << "path(s) that are not regular files, e.g."
                                  << examples.join(QStringLiteral(", "));
        emit skipped({intake.skipped, intake.skippedExamples.constFirst(), intake.why});
    }
    if (intake.files.isEmpty())
        return;
    const int first = count();
    beginInsertRows({}, count(), count() + int(intake.files.size()) - 1);
    m_entries.reserve(m_entries.size() + intake.files.size());
    for (qsizetype i = 0; i < intake.files.size(); ++i)
        m_entries.append(Entry{std::move(intake.files[i]), intake.identities.at(i), m_nextId++,
                               State::Waiting, CopyReason::None});
    endInsertRows();
    qCInfo(lcQueue).nospace() << "queued " << count() - first << " files, " << count()
                              << " in the queue";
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
        return;
    }
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_entries.remove(it->first, it->second - it->first + 1);
        endRemoveRows();
    }
}

void CopyQueue::removeCopied(int row)
{
    Q_ASSERT(m_entries.at(row).state == State::Copying);
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
}
