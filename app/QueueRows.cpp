/*
 * Passes every role straight to the source model except the tooltip and the accessible
 * description. Those two are built from the entry's state and reason: failed, still being checked,
 * or copying while its source does not answer.
 */
#include "app/QueueRows.h"

#include "app/Texts.h"
#include "core/CopyQueue.h"

QVariant QueueRows::data(const QModelIndex &index, int role) const
{
    if (role != Qt::AccessibleDescriptionRole && role != Qt::ToolTipRole)
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const int state = source.data(CopyQueue::StateRole).toInt();
    const CopyReason reason = source.data(CopyQueue::ReasonRole).value<CopyReason>();
    QString why;
    // Any other state, or a copy whose source answers, gets no description, and its tooltip is the
    // display text alone.
    if (state == int(CopyQueue::State::Failed))
        why = Texts::failedEntry(reason, source.data(CopyQueue::ErrorCodeRole).toInt());
    else if (state == int(CopyQueue::State::Checking))
        why = Texts::checkingEntry(reason);
    else if (state == int(CopyQueue::State::Copying) && reason == CopyReason::SourceNotResponding)
        why = Texts::waitingForSource();
    else
        return role == Qt::ToolTipRole ? source.data(Qt::DisplayRole) : QVariant();
    if (role == Qt::AccessibleDescriptionRole)
        return why;
    // The tooltip puts the whole display text on the first line and the reason on the second.
    return source.data(Qt::DisplayRole).toString() + u'\n' + why;
}
