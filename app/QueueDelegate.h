#pragma once

#include <QStyledItemDelegate>

// Draws the queue's rows: at least the window's item height, taller when the
// font needs it, the width of the list (a long path is cut in the middle),
// and failed entries marked (colour, icon).
class QueueDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int ItemHeight = 14;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
