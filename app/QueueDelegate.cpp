#include "app/QueueDelegate.h"

#include "core/CopyQueue.h"

#include <QApplication>
#include <QStyle>

QSize QueueDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // No width of its own: the list gives every row its whole width, so a long
    // path is elided instead of bringing a horizontal scroll bar. The height
    // holds the font's ascent and descent (a CJK face is taller than 14 px).
    return {1, qMax(ItemHeight, option.fontMetrics.height())};
}

void QueueDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int state = index.data(CopyQueue::StateRole).toInt();
    if (state == int(CopyQueue::State::Checking) || state == int(CopyQueue::State::Copying)) {
        // Not a file in the queue yet, or a copy waiting for its source: greyed
        // while it waits, and marked once its source is late.
        if (state == int(CopyQueue::State::Copying) &&
            index.data(CopyQueue::ReasonRole).value<CopyReason>() == CopyReason::None)
            return;
        option->palette.setColor(QPalette::Text, Qt::gray);
        if (index.data(CopyQueue::ReasonRole).value<CopyReason>() ==
            CopyReason::SourceNotResponding) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        return;
    }
    if (state != int(CopyQueue::State::Failed))
        return;
    option->palette.setColor(QPalette::Text, QColor(0xb0, 0x00, 0x20));
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
}
