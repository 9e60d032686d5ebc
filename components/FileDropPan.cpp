#include "components/FileDropPan.h"

#include "core/RawPath.h"
#include "core/WorkerPool.h"

#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>

TAIFileDropPan::TAIFileDropPan(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    setAcceptFile(true);
}

TAIFileDropPan::~TAIFileDropPan()
{
    forgetLookAhead();
}

void TAIFileDropPan::setFilesOnly(bool filesOnly)
{
    m_FilesOnly = filesOnly;
}

void TAIFileDropPan::setWorkers(WorkerPool *pool)
{
    forgetLookAhead();
    m_workers = pool;
}

// A look still waiting for a place on its mount never runs.
void TAIFileDropPan::forgetLookAhead()
{
    if (!m_lookAhead.isValid() || m_lookAhead.isFinished())
        return;
    m_lookAhead.cancel();
    m_lookAhead = {};
    if (m_workers)
        m_workers->dropCancelled();
}

void TAIFileDropPan::setAcceptFile(bool accept)
{
    m_AcceptFile = accept;
    setAcceptDrops(accept);
}

bool TAIFileDropPan::event(QEvent *event)
{
    // Children are complete by the time the panel is polished.
    if (event->type() == QEvent::Polish)
        refuseDropsBelow();
    return QFrame::event(event);
}

void TAIFileDropPan::childEvent(QChildEvent *event)
{
    QFrame::childEvent(event);
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded)
        refuseDropsBelow();
}

void TAIFileDropPan::refuseDropsBelow()
{
    // Qt hands a drop to the nearest widget that accepts drops; with the
    // children (edit field, list viewport...) refusing, that is this panel.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->acceptDrops())
            child->setAcceptDrops(false);
    }
}

// Tolvane never takes a user's file: whatever the source proposes (Move on
// Shift+drag, or by default within one disk), the answer is Copy, so the
// source keeps its file. A source that cannot copy is refused (answering Move
// would let it delete the file before it is copied), and so is a drop that
// brings nothing local, so the source does not count it as taken.
bool TAIFileDropPan::takeAsCopy(QDropEvent *event, bool bringsSomething)
{
    if (!bringsSomething || !(event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

// Decided from the URLs alone: the file system is not asked here, on the
// window's thread, where a stalled share would freeze the window. What the
// spelling cannot tell (a folder without a trailing separator, a missing
// file) is taken, and the intake passes it over.
bool TAIFileDropPan::usable(const QByteArray &path) const
{
    return !m_FilesOnly || !RawPath::isFolderSyntax(path);
}

namespace {
// Enough to tell a drop of a few folders from one that brings files.
constexpr qsizetype LookAheadPaths = 64;
} // namespace

// Answered from the first names only, whatever the size of the drag: the
// whole list is read once, when it is dropped.
void TAIFileDropPan::dragEnterEvent(QDragEnterEvent *event)
{
    m_lookedAt = RawPath::firstPaths(event->mimeData(), LookAheadPaths + 1);
    forgetLookAhead();
    m_lookAhead = {};
    const bool longer = m_lookedAt.size() > LookAheadPaths;
    // Past the first names the spelling is not known: taken, and the drop decides.
    m_dragUsable = longer || std::any_of(m_lookedAt.cbegin(), m_lookedAt.cend(),
                                         [this](const QByteArray &path) { return usable(path); });
    if (m_FilesOnly && m_dragUsable && m_workers && !longer) {
        // Each path is asked only on the mount it is charged to: one that a
        // link leads into another (a share that may hang) is taken unasked.
        const QList<QByteArray> mounts = m_workers->mountsOf(m_lookedAt);
        m_lookAhead = m_workers->runOn(
            mounts, [paths = m_lookedAt, mounts, table = m_workers->mounts()->snapshot()] {
                for (qsizetype i = 0; i < paths.size(); ++i) {
                    PathWalk walk = PathWalk::of(paths.at(i), table);
                    switch (walk.walkOn(mounts.at(i), table)) {
                    case PathWalk::End::OtherMount:
                        return true;
                    case PathWalk::End::KnownFolder:
                        continue;
                    case PathWalk::End::Resolved:
                    case PathWalk::End::Unknown:
                        if (RawPath::isQueueableFile(paths.at(i)))
                            return true;
                    }
                }
                return false;
            });
    }
    answerHover(event, m_dragUsable);
    // Refused with a reason the window tells, but entered: Qt tells a panel
    // where a drag moves, and that it leaves, only once it has taken the drag
    // in; the move that follows at once answers the source. The source offers
    // Copy again when Shift is let go.
    if (m_dragAnswer == DragAnswer::NoCopyOffered || m_dragAnswer == DragAnswer::NoFile)
        event->accept();
}

void TAIFileDropPan::dragMoveEvent(QDragMoveEvent *event)
{
    // The source's offer follows its modifier keys: letting go of Shift offers Copy again.
    answerHover(event, m_dragUsable && !foundNoFile(m_lookedAt));
}

void TAIFileDropPan::answerHover(QDragMoveEvent *event, bool bringsSomething)
{
    takeAsCopy(event, bringsSomething);
    if (m_lookedAt.isEmpty())
        setDragAnswer(DragAnswer::Refused);
    else if (!bringsSomething)
        setDragAnswer(DragAnswer::NoFile);
    else if (!(event->possibleActions() & Qt::CopyAction))
        setDragAnswer(DragAnswer::NoCopyOffered);
    else
        setDragAnswer(DragAnswer::Taken);
}

void TAIFileDropPan::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragAnswer(DragAnswer::None);
    QFrame::dragLeaveEvent(event);
}

void TAIFileDropPan::setDragAnswer(DragAnswer answer)
{
    if (m_dragAnswer == answer)
        return;
    m_dragAnswer = answer;
    emit dragAnswerChanged(answer);
}

// True only when the look on the worker has finished, found no file, and
// covered every path dropped; anything not yet known is taken.
bool TAIFileDropPan::foundNoFile(const QList<QByteArray> &dropped) const
{
    return m_lookAhead.isValid() && m_lookAhead.isFinished() && m_lookAhead.resultCount() > 0 &&
           !m_lookAhead.result() && dropped == m_lookedAt;
}

void TAIFileDropPan::dropEvent(QDropEvent *event)
{
    setDragAnswer(DragAnswer::None);
    m_FileList = RawPath::fromMimeData(event->mimeData());
    const bool something = std::any_of(m_FileList.cbegin(), m_FileList.cend(),
                                       [this](const QByteArray &path) { return usable(path); });
    const bool files = something && !foundNoFile(m_FileList);
    if (!takeAsCopy(event, files)) {
        // The look may have ended after the last move: the source was told
        // Copy then, and only this refusal says otherwise.
        emit dropRefused(m_FileList.isEmpty() ? DragAnswer::Refused
                         : !files             ? DragAnswer::NoFile
                                              : DragAnswer::NoCopyOffered);
        return;
    }
    if (OnDragFile)
        OnDragFile(this, m_FileList);
}
