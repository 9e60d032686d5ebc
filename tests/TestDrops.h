#pragma once

// Drops from another program, as Qt delivers them to a widget.

#include <QApplication>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "PlatformMimeData.h"

namespace TestDrops {

// Percent-encodes the raw bytes, as a file manager does for any name.
inline QUrl fileUrl(const QByteArray &rawPath)
{
    return QUrl::fromEncoded("file://" + rawPath.toPercentEncoding("/"), QUrl::StrictMode);
}

inline QList<QUrl> fileUrls(const QList<QByteArray> &rawPaths)
{
    QList<QUrl> urls;
    urls.reserve(rawPaths.size());
    for (const QByteArray &path : rawPaths)
        urls << fileUrl(path);
    return urls;
}

// Drops `mime` at the centre of `target`: the enter event picks the drop
// target, the drop goes to it. Returns whether the drop was accepted.
inline bool dropOn(QWidget *target, const QMimeData &mime)
{
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

inline bool dropOn(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    return dropOn(target, mime);
}

// The action a drop of `urls` on `target` ends with, as the source is told
// (IgnoreAction when refused), for a source offering `possible` and proposing
// `proposed`.
inline Qt::DropAction dropAnswer(QWidget *target, const QList<QUrl> &urls, Qt::DropActions possible,
                                 Qt::DropAction proposed)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, possible, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(proposed);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at, possible, &mime, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(proposed);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted() || move.dropAction() != enter.dropAction())
        return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), possible, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(proposed);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

} // namespace TestDrops
