#pragma once

#include <QListView>

// The queue's list. With the focus and no current row (an empty list) it
// draws the focus mark around its area, where no row can carry it.
class QueueListView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
