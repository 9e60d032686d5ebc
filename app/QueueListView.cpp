/*
 * Draws a focus frame one pixel inside the viewport while the list has focus but no current row,
 * and repaints the viewport on every focus change so the frame appears and disappears.
 */
#include "app/QueueListView.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

void QueueListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // A valid current index lets its row draw the focus mark itself.
    if (!hasFocus() || currentIndex().isValid())
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect mark;
    mark.initFrom(this);
    mark.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    mark.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
}

void QueueListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void QueueListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}
