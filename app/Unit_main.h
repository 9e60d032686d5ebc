#pragma once

#include "core/PumpStatus.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

class CopyPump;
template <typename T> class WorkerCall;
class QAction;
class CopyQueue;
class WorkerPool;
class DestinationProbe;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScreen;
class SongFace;
class StatusPanels;
class TAIFileDropPan;
class TIdleTimer;
class TSkinData;

// The main window: destination row, queue list, status bar and the copy pump.
class TForm_main : public QWidget
{
    Q_OBJECT

public:
    explicit TForm_main(QWidget *parent = nullptr);
    ~TForm_main() override;

    // Components, owned by the window (created in this order, each panel
    // before the controls on it).
    TAIFileDropPan *AIFileDropPan1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;
    TAIFileDropPan *AIFileDropPan2 = nullptr;
    QListView *ListBox1 = nullptr;
    StatusPanels *StatusBar1 = nullptr;
    TSkinData *SkinData1 = nullptr;
    TIdleTimer *IdleTimer1 = nullptr;

    CopyQueue *queue() const { return m_queue; }
    CopyPump *pump() const { return m_pump; }
    int CopiedCount() const;

    // The destination in effect (raw bytes); typed text counts once confirmed
    // (Enter, or Tab out of the field).
    QByteArray destination() const;
    // The field holds an edit not confirmed yet: it is not used, and files wait.
    bool isDestinationEditPending() const;
    // Shows `folder` in the field and makes it the destination at once.
    void setDestination(const QByteArray &folder);

    void FormCreate(QObject *Sender);
    void AIFileDropPan1DragFile(QObject *Sender, const QList<QByteArray> &FileList);
    void AIFileDropPan2DragFile(QObject *Sender, const QList<QByteArray> &FileList);
    void IdleTimer1Timer(QObject *Sender);
    void Button1Click(QObject *Sender);
    void StatusBar1Click(QObject *Sender);

    // A folder dropped on the destination row, or a path pasted into the
    // field, is still being looked at.
    bool isCheckingFolderDrop() const;
    // Rows selected in the list, ascending.
    QList<int> selectedRows() const;

    // How long panel 2 tells what was not taken, before it says again what
    // it said before; tests shorten it.
    static constexpr int BriefMessageMs = 5000;
    void setBriefMessageMs(int ms) { m_briefMessageMs = ms; }

    // The web page the status bar opens.
    static QString homePage();
    // Where a window meant for `wanted` goes on a screen's `available` area:
    // where it was laid out when it fits, else moved just onto the area.
    static QPoint placeOnScreen(const QRect &wanted, const QRect &available);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildDestinationRow();
    void buildQueuePanel();
    void buildStatusBar();
    void drawSongFaceFor(qreal devicePixelRatio);
    void followScreen(QScreen *screen);
    void keepFrameOnScreen();
    QFont::HintingPreference statusBarHinting() const;
    void bindEvents();
    void buildQueueActions();
    void showStatus(const PumpStatus &status);
    void commitTypedDestination();
    void destinationEdited();
    void revertDestinationEdit();
    void lookAtTypedDestination();
    void offerToMakeFolder(const QByteArray &folder);
    void wakeClock();
    void pasteFiles();
    bool pasteIntoDestinationField();
    void showDestinationFieldMenu(const QPoint &at);
    void tellBriefly(const QString &text);
    void retrySelected();
    void retryAll();
    void removeSelected();
    void clearFailed();
    void showQueueMenu(const QPoint &at);
    void enableQueueActions();
    void noteSelectionLeaving(int first, int last);
    void selectAfterRemoval();
    void showCurrentTooltip();

    // Threads for every file-system call the window makes: the queue's looks,
    // the pump's copies, the destination checks and the drop panel's look.
    std::unique_ptr<WorkerPool> m_workers;
    CopyQueue *m_queue = nullptr;
    // The window's face, and the pixel ratio of the screen it was last chosen for.
    std::unique_ptr<SongFace> m_songFace;
    qreal m_songDevicePixelRatio = 0;
    // The window's frame, once the window manager has put one round it, was
    // placed on the screen (the layout's place counts the client area only).
    bool m_framePlaced = false;
    QAction *m_pasteAction = nullptr;
    QAction *m_retryAction = nullptr;
    QAction *m_retryAllAction = nullptr;
    QAction *m_removeAction = nullptr;
    QAction *m_clearFailedAction = nullptr;
    // Row to select once the selected rows have left the list, or -1.
    int m_selectAfterRemoval = -1;
    CopyPump *m_pump = nullptr;
    // Looks at a folder dropped on the destination row, off the UI thread.
    DestinationProbe *m_folderDropProbe = nullptr;
    // Looks at one path pasted into the destination field: a folder becomes
    // the destination, anything else goes to the queue.
    DestinationProbe *m_pasteProbe = nullptr;
    // Looks at a typed destination once confirmed: one that does not exist
    // is offered to be made.
    DestinationProbe *m_typedProbe = nullptr;
    // Makes the folder the user agreed to, off the UI thread: the errno, or 0.
    std::unique_ptr<WorkerCall<int>> m_makeFolder;
    QByteArray m_folderBeingMade;
    bool m_askingToMake = false;
    // The destination as shown in the field, to tell an untouched field from
    // a typed one; the raw bytes may not be valid UTF-8.
    QString m_destinationShown;
    // What panel 2 says about the drag that hovers, refused.
    QString m_refusedDragMessage;
    int m_briefMessageMs = BriefMessageMs;
    // Whether the field held an unconfirmed edit at the last look.
    bool m_editPending = false;
    // What screen readers were last told: the status a failure came with, and
    // the wait in force.
    PumpStatus m_heardStatus;
    QString m_heardWait;
};
