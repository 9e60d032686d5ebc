#include "app/QueueDelegate.h"

#include "app/Texts.h"
#include "core/CopyQueue.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace {

bool isFailed(const QModelIndex &index)
{
    return index.data(CopyQueue::StateRole).toInt() == int(CopyQueue::State::Failed);
}

bool isChecking(const QModelIndex &index)
{
    return index.data(CopyQueue::StateRole).toInt() == int(CopyQueue::State::Checking);
}

CopyReason reasonOf(const QModelIndex &index)
{
    return index.data(CopyQueue::ReasonRole).value<CopyReason>();
}

} // namespace

QSize QueueDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), ItemHeight};
}

void QueueDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (isChecking(index)) {
        // Not a file in the queue yet: greyed, and marked once its look is late.
        option->palette.setColor(QPalette::Text, Qt::gray);
        if (reasonOf(index) == CopyReason::SourceNotResponding) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        return;
    }
    if (!isFailed(index))
        return;
    option->palette.setColor(QPalette::Text, QColor(0xb0, 0x00, 0x20));
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
}

bool QueueDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                              const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && isFailed(index)) {
        const int errorCode = index.data(CopyQueue::ErrorCodeRole).toInt();
        QToolTip::showText(event->globalPos(), Texts::failedEntry(reasonOf(index), errorCode),
                           view);
        return true;
    }
    if (event->type() == QEvent::ToolTip && index.isValid() && isChecking(index)) {
        QToolTip::showText(event->globalPos(), Texts::checkingEntry(reasonOf(index)), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
