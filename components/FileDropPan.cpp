#include "components/FileDropPan.h"

#include "core/RawPath.h"

#include <QChildEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

TAIFileDropPan::TAIFileDropPan(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    setAcceptFile(true);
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
// source keeps its file. A source that cannot copy is refused.
static bool takeAsCopy(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void TAIFileDropPan::dragEnterEvent(QDragEnterEvent *event)
{
    takeAsCopy(event);
}

void TAIFileDropPan::dragMoveEvent(QDragMoveEvent *event)
{
    takeAsCopy(event);
}

void TAIFileDropPan::dropEvent(QDropEvent *event)
{
    if (!takeAsCopy(event))
        return;
    m_FileList = RawPath::fromMimeData(event->mimeData());
    if (OnDragFile)
        OnDragFile(this, m_FileList);
}
