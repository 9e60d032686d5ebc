#pragma once

#include <QByteArray>
#include <QFrame>
#include <QFuture>
#include <QList>

#include <functional>

class WorkerPool;

class QObject;

// The drop event: the panel that was dropped on and the dropped paths
// (raw file-system bytes, in delivery order).
using TDragFileEvent = std::function<void(QObject *Sender, const QList<QByteArray> &FileList)>;

// A sunken panel that takes files dropped from the desktop anywhere over it,
// its children included, and reports each drop as one list of paths.
class TAIFileDropPan : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(bool AcceptFile READ AcceptFile WRITE setAcceptFile)
    Q_PROPERTY(bool FilesOnly READ FilesOnly WRITE setFilesOnly)

public:
    explicit TAIFileDropPan(QWidget *parent = nullptr);
    ~TAIFileDropPan() override;

    bool AcceptFile() const { return m_AcceptFile; }
    void setAcceptFile(bool accept);

    // A panel for files refuses a drop that brings none: one whose paths are
    // all folders by their spelling, or that a look on a worker, started as
    // the drag enters, has found to hold no file by the time it is dropped.
    bool FilesOnly() const { return m_FilesOnly; }
    void setFilesOnly(bool filesOnly);
    // Where that look runs, within the bound each mount has there; without
    // one (nullptr, the default) the spelling alone decides. The pool must
    // outlive the panel, or be taken away first.
    void setWorkers(WorkerPool *pool);

    TDragFileEvent OnDragFile;

    // The paths of the latest drop.
    const QList<QByteArray> &FileList() const { return m_FileList; }

    // How the panel answers the drag over it, so that the window can say why
    // a drag is refused while it hovers.
    enum class DragAnswer
    {
        None,          // no drag over the panel
        Taken,         // taken as a copy
        Refused,       // brings nothing local
        NoCopyOffered, // its source offers Move only (a file manager's Shift+drag)
        NoFile         // for files, and brings folders (or nothing that is a file)
    };
    Q_ENUM(DragAnswer)
    DragAnswer dragAnswer() const { return m_dragAnswer; }
    // The look at the hovering drag's first names has ended (tests).
    bool hasLookedAhead() const { return m_lookAhead.isValid() && m_lookAhead.isFinished(); }

signals:
    void dragAnswerChanged(TAIFileDropPan::DragAnswer answer);
    // A drop was refused, why (Refused, NoCopyOffered or NoFile): whatever the
    // answer while it hovered, the window can say so.
    void dropRefused(TAIFileDropPan::DragAnswer why);

protected:
    bool event(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refuseDropsBelow();
    bool usable(const QByteArray &path) const;
    bool takeAsCopy(QDropEvent *event, bool bringsSomething);
    void answerHover(QDragMoveEvent *event, bool bringsSomething);
    bool foundNoFile(const QList<QByteArray> &dropped) const;
    void setDragAnswer(DragAnswer answer);
    void forgetLookAhead();

    bool m_AcceptFile = false;
    bool m_FilesOnly = false;
    // Whether the drag over the panel brings anything, read once as it enters.
    bool m_dragUsable = false;
    DragAnswer m_dragAnswer = DragAnswer::None;
    // The first paths of the drag (one more than are looked at, to tell a
    // longer drag), and whether a file is among them, looked at on a worker:
    // a stalled share must not freeze the window.
    QList<QByteArray> m_lookedAt;
    QFuture<bool> m_lookAhead;
    WorkerPool *m_workers = nullptr;
    QList<QByteArray> m_FileList;
};
