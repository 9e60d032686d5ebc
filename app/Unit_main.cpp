#include "app/Unit_main.h"

#include "app/QueueDelegate.h"
#include "app/QueueListView.h"
#include "app/QueueRows.h"
#include "app/SongFace.h"
#include "app/Texts.h"
#include "components/FileDropPan.h"
#include "components/IdleTimer.h"
#include "components/SkinData.h"
#include "components/StatusPanels.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"
#include "core/DestinationProbe.h"
#include "core/Log.h"
#include "core/RawPath.h"
#include "core/System.h"
#include "core/WorkerCall.h"
#include "tolvane_version.h"
#include "util/ShellHelpers.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Stands for the file's name to find where a text puts it (a private-use character).
constexpr QChar NameMark(0xE000);

// What a path is called in a message: its last name, a folder's too.
QString shownName(QByteArray path)
{
    while (path.size() > 1 && RawPath::fileName(path).isEmpty())
        path.chop(1);
    const QByteArray name = RawPath::fileName(path);
    return RawPath::display(name.isEmpty() ? path : name);
}

// The window is a frame to screen readers, as any top-level window; a plain
// QWidget would be reported as a filler.
QAccessibleInterface *windowInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("TForm_main") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

QPoint TForm_main::placeOnScreen(const QRect &wanted, const QRect &available)
{
    if (available.contains(wanted))
        return wanted.topLeft();
    // As little off the laid-out place as the screen allows; the top left
    // corner stays on the screen even when the window is larger than it.
    const auto fit = [](int at, int size, int start, int room) {
        return qMax(start, qMin(at, start + room - size));
    };
    return {fit(wanted.x(), wanted.width(), available.x(), available.width()),
            fit(wanted.y(), wanted.height(), available.y(), available.height())};
}

TForm_main::TForm_main(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form_main"));
    static const bool windowKnown = (QAccessible::installFactory(windowInterface), true);
    Q_UNUSED(windowKnown);
    m_workers = std::make_unique<WorkerPool>();
    m_queue = new CopyQueue(m_workers.get(), this);
    m_pump = new CopyPump(m_queue, m_workers.get(), this);
    m_folderDropProbe = new DestinationProbe(m_workers.get(), this);
    m_pasteProbe = new DestinationProbe(m_workers.get(), this);
    m_typedProbe = new DestinationProbe(m_workers.get(), this);
    m_makeFolder = std::make_unique<WorkerCall<int>>(m_workers.get(), [this](int error) {
        const QByteArray folder = std::exchange(m_folderBeingMade, {});
        if (error != 0) {
            qCWarning(lcPump).noquote()
                << "could not make" << RawPath::display(folder) << ":" << systemErrorText(error);
            tellBriefly(Texts::folderNotMade(shownName(folder),
                                             reasonForError(error, ErrorSite::Destination), error));
            return;
        }
        qCInfo(lcPump).noquote() << "made the folder" << RawPath::display(folder);
        if (folder == destination())
            setDestination(folder); // looked at afresh: files go there now
    });
    buildLayout();
    FormCreate(this);
}

TForm_main::~TForm_main()
{
    // The field loses focus as it goes and would report an edit to a half-destroyed window.
    disconnect(Edit1, nullptr, this, nullptr);
    Edit1->removeEventFilter(this);
    // Stop a running copy before the queue it reports to goes away.
    m_pump->stop();
    // Children go after the members, the pool among them: whatever calls on
    // the pool goes first. The queue's going resets the list, which must not
    // reach this window's slots.
    for (TAIFileDropPan *panel : {AIFileDropPan1, AIFileDropPan2})
        panel->setWorkers(nullptr);
    delete std::exchange(m_pump, nullptr);
    delete std::exchange(m_folderDropProbe, nullptr);
    delete std::exchange(m_pasteProbe, nullptr);
    delete std::exchange(m_typedProbe, nullptr);
    m_makeFolder.reset();
    ListBox1->model()->disconnect(this);
    ListBox1->selectionModel()->disconnect(this);
    m_queue->disconnect(this);
    delete std::exchange(m_queue, nullptr);
}

void TForm_main::buildLayout()
{
    setWindowTitle(Texts::windowTitle());
    setFixedSize(432, 149);
    // Laid out at 422, 241; a screen too small for that (a scaled one) gets
    // the window moved onto it.
    const QRect laidOut(QPoint(422, 241), size());
    QScreen *screen = QGuiApplication::screenAt(laidOut.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    move(screen ? placeOnScreen(laidOut, screen->availableGeometry()) : laidOut.topLeft());
    m_songFace = std::make_unique<SongFace>(Texts::shownInChinese());
    // Before the controls are made, so each is laid out in its face at once.
    drawSongFaceFor(screen ? screen->devicePixelRatio() : 1.0);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    buildDestinationRow();
    buildQueuePanel();
    buildStatusBar();

    SkinData1 = new TSkinData(this);
    SkinData1->setObjectName(QStringLiteral("SkinData1"));
    SkinData1->setActive(true);

    IdleTimer1 = new TIdleTimer(this);
    IdleTimer1->setObjectName(QStringLiteral("IdleTimer1"));

    // Tab order: the queue first, then the destination row, then the status
    // bar's link.
    setTabOrder(ListBox1, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, StatusBar1);
    ListBox1->setFocus();

    bindEvents();
    buildQueueActions();
}

void TForm_main::buildDestinationRow()
{
    AIFileDropPan1 = new TAIFileDropPan(this);
    AIFileDropPan1->setObjectName(QStringLiteral("AIFileDropPan1"));
    AIFileDropPan1->setGeometry(3, 3, 423, 45);

    Label1 = new QLabel(Texts::destinationLabel(), AIFileDropPan1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(4, 11, 56, 14);

    Edit1 = new QLineEdit(AIFileDropPan1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(68, 6, 315, 22);
    Edit1->setFont(font());
    Edit1->setPlaceholderText(Texts::destinationPrompt());
    QPalette grey = Edit1->palette();
    grey.setColor(QPalette::Text, Qt::gray);
    grey.setColor(QPalette::PlaceholderText, Qt::gray);
    Edit1->setPalette(grey);

    Button1 = new QPushButton(Texts::folderButton(), AIFileDropPan1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(388, 6, 30, 25);
    Button1->setAccessibleName(Texts::folderButtonName());
    Button1->setToolTip(Texts::folderButtonName());

    // Screen readers name the field after its label.
    Label1->setBuddy(Edit1);
    // Files pasted into the field are taken as dropped on the row, not as text.
    Edit1->installEventFilter(this);
    AIFileDropPan1->setAccessibleName(Texts::destinationRowName());
}

void TForm_main::buildQueuePanel()
{
    AIFileDropPan2 = new TAIFileDropPan(this);
    AIFileDropPan2->setObjectName(QStringLiteral("AIFileDropPan2"));
    AIFileDropPan2->setGeometry(2, 53, 417, 61);
    AIFileDropPan2->setFilesOnly(true);
    AIFileDropPan2->setWorkers(m_workers.get());

    ListBox1 = new QueueListView(AIFileDropPan2);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(1, 1, 415, 59);
    auto *rows = new QueueRows(ListBox1);
    rows->setSourceModel(m_queue);
    // Connected before the view is: these see the selection as it was.
    connect(
        rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this](const QModelIndex &, int first, int last) { noteSelectionLeaving(first, last); });
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { noteSelectionLeaving(0, m_queue->count() - 1); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &TForm_main::selectAfterRemoval);
    connect(rows, &QAbstractItemModel::modelReset, this, &TForm_main::selectAfterRemoval);
    ListBox1->setModel(rows);
    ListBox1->setItemDelegate(new QueueDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true); // 100,000 rows must not be measured one by one
    ListBox1->setIconSize({12, 12});
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setDragDropMode(QAbstractItemView::NoDragDrop);
    ListBox1->setFrameShape(QFrame::NoFrame);
    // A long path is cut in the middle (name and the start of its folder
    // stay); the whole path is in the tooltip and the accessible name.
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setAccessibleName(Texts::queueListName());
    AIFileDropPan2->setAccessibleName(Texts::queuePanelName());
}

void TForm_main::buildStatusBar()
{
    StatusBar1 = new StatusPanels(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFallbackFamilies(font().families(), statusBarHinting());
    StatusBar1->setGeometry(0, 125, 432, 24);
    StatusBar1->setCursor(Qt::PointingHandCursor);
    StatusBar1->setToolTip(Texts::contactHint());
    StatusBar1->setAccessibleName(Texts::statusBarName());
    StatusBar1->setPanelCaption(StatusPanels::Copied, Texts::copiedPanelName());
    StatusBar1->setPanelCaption(StatusPanels::Remaining, Texts::remainingPanelName());
    StatusBar1->setPanelCaption(StatusPanels::Activity, Texts::activityPanelName());
    showStatus(m_pump->status());
}

void TForm_main::drawSongFaceFor(qreal devicePixelRatio)
{
    if (devicePixelRatio == m_songDevicePixelRatio)
        return;
    m_songDevicePixelRatio = devicePixelRatio;
    const QFont song = m_songFace->fontFor(devicePixelRatio);
    setFont(song);
    if (Edit1)
        Edit1->setFont(song);
    if (StatusBar1)
        StatusBar1->setFallbackFamilies(song.families(), statusBarHinting());
}

QFont::HintingPreference TForm_main::statusBarHinting() const
{
    // Chinese the platform's face lacks is drawn in the window's Song face,
    // already loaded, not in whichever CJK font the system's fallback picks: a
    // second large font file at start-up, in some locales with Japanese forms.
    // The bar keeps the desktop's smoothing. The Song face has no hinting of
    // its own, and FreeType's auto-hinter measures a face before it hints a
    // glyph (about 2 MiB of the font file read): where the window's text
    // needs no hinting, the bar's is left unhinted too.
#ifndef Q_OS_WIN
    if (font().styleStrategy() & QFont::NoAntialias)
        return QFont::PreferNoHinting;
#endif
    return QFont::PreferDefaultHinting;
}

void TForm_main::followScreen(QScreen *screen)
{
    if (screen) // none while the last screen goes away
        drawSongFaceFor(screen->devicePixelRatio());
}

void TForm_main::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    keepFrameOnScreen();
}

void TForm_main::keepFrameOnScreen()
{
    // Once: where the user later drags the window is the user's choice.
    const QRect frame = frameGeometry();
    if (m_framePlaced || !isVisible() || frame == geometry())
        return; // no frame (yet)
    m_framePlaced = true;
    if (QScreen *on = screen()) {
        // The frame's margins come in whole logical pixels, half a one counted
        // as one: at scale 2 a one-pixel border still fits.
        const QPoint placed = placeOnScreen(frame, on->availableGeometry());
        if (placed != frame.topLeft()) {
            qCInfo(lcApp) << "window frame" << frame << "moved onto the screen at" << placed;
            move(placed);
        }
    }
}

void TForm_main::showEvent(QShowEvent *event)
{
    drawSongFaceFor(devicePixelRatioF());
    if (QWindow *window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TForm_main::followScreen,
                Qt::UniqueConnection);
    QWidget::showEvent(event);
    keepFrameOnScreen();
}

void TForm_main::bindEvents()
{
    AIFileDropPan1->OnDragFile = [this](QObject *sender, const QList<QByteArray> &files) {
        AIFileDropPan1DragFile(sender, files);
    };
    AIFileDropPan2->OnDragFile = [this](QObject *sender, const QList<QByteArray> &files) {
        AIFileDropPan2DragFile(sender, files);
    };
    connect(IdleTimer1, &QTimer::timeout, this, [this] { IdleTimer1Timer(IdleTimer1); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(StatusBar1, &StatusPanels::clicked, this, [this] { StatusBar1Click(StatusBar1); });
    connect(m_pump, &CopyPump::statusChanged, this, &TForm_main::showStatus);
    // Only a deliberate act confirms a typed path: Enter, or Tab out of the
    // field (eventFilter). Focus lost to another window or to a click keeps
    // the edit pending and unused: a half-typed path is never a destination.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] {
        // Enter on an unchanged path confirms it again (a share mounted there since).
        if (Edit1->text() == m_destinationShown) {
            m_pump->setDestination(m_pump->destination());
            lookAtTypedDestination();
        } else {
            commitTypedDestination();
        }
    });
    connect(Edit1, &QLineEdit::textChanged, this, &TForm_main::destinationEdited);
    // Any change of the queue can change what the panels say.
    connect(m_queue, &QAbstractItemModel::rowsInserted, this, &TForm_main::wakeClock);
    connect(m_queue, &QAbstractItemModel::rowsRemoved, this, &TForm_main::wakeClock);
    connect(m_queue, &QAbstractItemModel::modelReset, this, &TForm_main::wakeClock);
    connect(m_queue, &QAbstractItemModel::dataChanged, this, &TForm_main::wakeClock);
    connect(m_folderDropProbe, &DestinationProbe::checked, this,
            [this](const QByteArray &folder, const DestinationProbe::Result &result) {
                if (result.isFolder()) {
                    setDestination(folder);
                    return;
                }
                qCInfo(lcPump).noquote() << "dropped" << RawPath::display(folder)
                                         << "is not a folder: reason" << reasonName(result.reason);
                tellBriefly(Texts::notTakenAsDestination(shownName(folder), result.reason));
            });
    connect(m_typedProbe, &DestinationProbe::checked, this,
            [this](const QByteArray &folder, const DestinationProbe::Result &result) {
                if (System::folderIsMissing(result.errorCode) && folder == destination())
                    offerToMakeFolder(folder);
            });
    connect(m_pasteProbe, &DestinationProbe::checked, this,
            [this](const QByteArray &path, const DestinationProbe::Result &result) {
                if (result.isFolder())
                    setDestination(path);
                else
                    AIFileDropPan2DragFile(AIFileDropPan2, {path});
            });
    connect(m_queue, &CopyQueue::skipped, this, [this](const CopyQueue::Skipped &what) {
        tellBriefly(Texts::skipped(what.count, shownName(what.first), what.why));
    });
    // While a drag that is refused hovers, panel 2 says why; once it has gone
    // (let go over the window, most likely) that stays a few seconds.
    for (TAIFileDropPan *panel : {AIFileDropPan1, AIFileDropPan2}) {
        connect(panel, &TAIFileDropPan::dragAnswerChanged, this,
                [this, panel](TAIFileDropPan::DragAnswer answer) {
                    using Answer = TAIFileDropPan::DragAnswer;
                    if (answer == Answer::NoCopyOffered || answer == Answer::NoFile ||
                        answer == Answer::Refused) {
                        qCInfo(lcQueue).noquote()
                            << "drag over" << panel->objectName() << "refused:"
                            << (answer == Answer::NoFile ? "it brings no file"
                                : answer == Answer::Refused
                                    ? "it brings nothing local"
                                    : "its source offers no copy (Move only, as on Shift+drag)");
                        m_refusedDragMessage = answer == Answer::NoFile    ? Texts::onlyFiles()
                                               : answer == Answer::Refused ? Texts::notLocal()
                                                                           : Texts::onlyCopies();
                        StatusBar1->showTransient(m_refusedDragMessage);
                    } else if (answer == Answer::None) {
                        if (!m_refusedDragMessage.isEmpty() &&
                            StatusBar1->shownText(StatusPanels::Activity) == m_refusedDragMessage)
                            tellBriefly(m_refusedDragMessage);
                    } else {
                        StatusBar1->clearTransient(m_refusedDragMessage);
                        m_refusedDragMessage.clear();
                    }
                });
    }
    // A drop that brings nothing to copy says why, whatever was said while it hovered.
    for (TAIFileDropPan *panel : {AIFileDropPan1, AIFileDropPan2}) {
        connect(panel, &TAIFileDropPan::dropRefused, this,
                [this, panel](TAIFileDropPan::DragAnswer why) {
                    using Answer = TAIFileDropPan::DragAnswer;
                    qCInfo(lcQueue).noquote()
                        << "drop on" << panel->objectName() << "refused:"
                        << (why == Answer::NoFile          ? "it brings no file"
                            : why == Answer::NoCopyOffered ? "its source offers no copy"
                                                           : "it brings nothing local");
                    tellBriefly(why == Answer::NoFile          ? Texts::onlyFiles()
                                : why == Answer::NoCopyOffered ? Texts::onlyCopies()
                                                               : Texts::notLocal());
                });
    }
}

void TForm_main::buildQueueActions()
{
    // The list's actions, in menu order; their shortcuts work while the list has focus.
    const auto action = [this](const QString &text, auto slot) {
        auto *added = new QAction(text, ListBox1);
        added->setShortcutContext(Qt::WidgetShortcut);
        connect(added, &QAction::triggered, this, slot);
        ListBox1->addAction(added);
        return added;
    };
    // The keyboard's way to drop: files copied in a file manager.
    m_pasteAction = action(Texts::paste(), &TForm_main::pasteFiles);
    m_pasteAction->setShortcut(QKeySequence::Paste);
    m_retryAction = action(Texts::retry(), &TForm_main::retrySelected);
    m_retryAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_retryAllAction = action(Texts::retryAll(), &TForm_main::retryAll);
    m_removeAction = action(Texts::remove(), &TForm_main::removeSelected);
    m_removeAction->setShortcut(QKeySequence::Delete);
    m_clearFailedAction = action(Texts::clearFailed(), &TForm_main::clearFailed);
    // What the actions can act on changes with the selection and the entries' states.
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm_main::enableQueueActions);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_queue, signal, this, &TForm_main::enableQueueActions);
    connect(m_queue, &QAbstractItemModel::modelReset, this, &TForm_main::enableQueueActions);
    connect(m_queue, &QAbstractItemModel::dataChanged, this, &TForm_main::enableQueueActions);
    enableQueueActions();

    // The keyboard's way to a failed row's reason: its tooltip, at the row
    // (Ctrl+F1, as GTK programs do).
    auto *tipKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1), ListBox1);
    tipKey->setContext(Qt::WidgetShortcut);
    connect(tipKey, &QShortcut::activated, this, &TForm_main::showCurrentTooltip);

    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TForm_main::showQueueMenu);
    // The Menu key comes as a context-menu request; Shift+F10 does not.
    auto *menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), ListBox1);
    menuKey->setContext(Qt::WidgetShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] {
        const QRect current = ListBox1->visualRect(ListBox1->currentIndex());
        showQueueMenu(current.isValid() ? current.center() : QPoint(0, 0));
    });
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, &TForm_main::retrySelected);
}

void TForm_main::showQueueMenu(const QPoint &at)
{
    // Whether the clipboard holds files is asked only here: reading it can
    // take a round trip to another program. Ctrl+V itself stays live.
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    m_pasteAction->setEnabled(clipboard && !RawPath::firstPaths(clipboard, 1).isEmpty());
    QMenu menu(this);
    menu.addActions(ListBox1->actions());
    menu.exec(ListBox1->mapToGlobal(at));
    m_pasteAction->setEnabled(true);
}

void TForm_main::enableQueueActions()
{
    const QItemSelection selection = ListBox1->selectionModel()->selection();
    bool failedSelected = false;
    if (m_queue->failedCount() > 0) {
        for (const QItemSelectionRange &range : selection) {
            for (int row = range.top(); row <= range.bottom() && !failedSelected; ++row)
                failedSelected = m_queue->state(row) == CopyQueue::State::Failed;
        }
    }
    m_retryAction->setEnabled(failedSelected);
    m_retryAllAction->setEnabled(m_queue->failedCount() > 0);
    m_clearFailedAction->setEnabled(m_queue->failedCount() > 0);
    m_removeAction->setEnabled(!selection.isEmpty());
}

void TForm_main::noteSelectionLeaving(int first, int last)
{
    // When every selected row goes, the row that takes the place of the first
    // of them is selected, as file managers do: a second Delete acts again.
    const QItemSelection selection = ListBox1->selectionModel()->selection();
    if (selection.isEmpty())
        return;
    int firstSelected = m_queue->count();
    for (const QItemSelectionRange &range : selection) {
        if (range.top() < first || range.bottom() > last)
            return;
        firstSelected = qMin(firstSelected, range.top());
    }
    m_selectAfterRemoval = firstSelected;
}

void TForm_main::selectAfterRemoval()
{
    const int row = std::exchange(m_selectAfterRemoval, -1);
    if (row < 0 || m_queue->count() == 0)
        return;
    const QModelIndex next = ListBox1->model()->index(qMin(row, m_queue->count() - 1), 0);
    ListBox1->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
}

void TForm_main::showCurrentTooltip()
{
    const QModelIndex current = ListBox1->currentIndex();
    if (!current.isValid())
        return;
    ListBox1->scrollTo(current);
    const QRect row = ListBox1->visualRect(current);
    QToolTip::showText(ListBox1->viewport()->mapToGlobal(row.bottomLeft()),
                       current.data(Qt::ToolTipRole).toString(), ListBox1->viewport(), row);
}

void TForm_main::showStatus(const PumpStatus &status)
{
    StatusBar1->setPanelText(StatusPanels::Copied,
                             status.counted ? Texts::copiedCount(status.copied) : QString());
    StatusBar1->setPanelText(StatusPanels::Remaining,
                             status.counted ? Texts::remainingCount(status.remaining) : QString());
    const QString activity =
        m_editPending ? Texts::destinationEditPending() : Texts::activity(status);
    // Where the file's name stands in the text: it is shortened, never the percentage.
    qsizetype nameAt = -1;
    if (!m_editPending && !status.name.isEmpty()) {
        PumpStatus marked = status;
        marked.name = QString(NameMark);
        nameAt = Texts::activity(marked).indexOf(NameMark);
    }
    StatusBar1->setPanelText(StatusPanels::Activity, activity, nameAt, status.name.size());
    // A failure is heard with its reason, wherever the focus is, not only seen.
    const auto failure = [](const PumpStatus &s) {
        return s.activity == PumpStatus::Activity::Failed
                   ? s.name + QChar(0) + QLatin1String(reasonName(s.reason))
                   : QString();
    };
    if (!failure(status).isEmpty() && failure(status) != failure(m_heardStatus))
        StatusBar1->announce(Texts::failureAnnouncement(status), true);
    m_heardStatus = status;
    // Files wait: said once as the wait begins, again only when its reason changes.
    const bool waits = m_editPending || status.activity == PumpStatus::Activity::NoDestination ||
                       status.activity == PumpStatus::Activity::Waiting;
    const QString wait = waits ? activity : QString();
    if (wait != std::exchange(m_heardWait, wait) && !wait.isEmpty())
        StatusBar1->announce(wait);
}

void TForm_main::FormCreate(QObject *)
{
    m_pump->resetCopiedCount();
}

int TForm_main::CopiedCount() const
{
    return m_pump->copiedCount();
}

QByteArray TForm_main::destination() const
{
    return m_pump->destination();
}

void TForm_main::setDestination(const QByteArray &folder)
{
    m_destinationShown = RawPath::display(folder);
    Edit1->setText(m_destinationShown);
    // A later choice wins over a drop or paste still being looked at.
    m_folderDropProbe->forget();
    m_pasteProbe->forget();
    m_typedProbe->forget();
    m_pump->setDestination(folder);
    wakeClock();
}

void TForm_main::commitTypedDestination()
{
    const QString text = Edit1->text();
    if (text == m_destinationShown)
        return; // untouched: keep the exact bytes, which may not survive a round trip
    const QByteArray folder = RawPath::fromTypedFolder(text, RawPath::fromUser(QDir::homePath()));
    // The field shows where the files will go: below home, the drive's root,
    // without the quotes, with the system's separators.
    m_destinationShown = RawPath::display(folder);
    if (text != m_destinationShown)
        Edit1->setText(m_destinationShown);
    m_folderDropProbe->forget();
    m_pasteProbe->forget();
    m_pump->setDestination(folder);
    destinationEdited();
    wakeClock();
    lookAtTypedDestination();
}

void TForm_main::lookAtTypedDestination()
{
    // Only a typed path: a dropped, pasted or chosen folder exists.
    if (!destination().isEmpty())
        m_typedProbe->check(destination());
}

void TForm_main::offerToMakeFolder(const QByteArray &folder)
{
    // One question at a time: the clock, and looks, go on while it is open.
    if (m_makeFolder->isBusy() || m_askingToMake)
        return;
    const QScopedValueRollback<bool> asking(m_askingToMake, true);
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    Texts::makeFolderQuestion(RawPath::display(folder)),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::Yes);
    const bool yes = ask.exec() == QMessageBox::Yes;
    // Another destination may have been set while the question was open.
    if (!yes || folder != destination()) {
        qCInfo(lcPump).noquote() << "not making" << RawPath::display(folder);
        return;
    }
    m_folderBeingMade = folder;
    // On a worker: a share that hangs must not hold the window.
    m_makeFolder->start({folder}, [folder] { return System::makeFolders(folder); });
}

bool TForm_main::isDestinationEditPending() const
{
    return Edit1->text() != m_destinationShown;
}

void TForm_main::destinationEdited()
{
    const bool pending = isDestinationEditPending();
    if (pending == m_editPending)
        return;
    m_editPending = pending;
    // The confirmed path is grey; an edit not taken yet is drawn as typed text.
    QPalette look = Edit1->palette();
    look.setColor(QPalette::Text, pending ? palette().color(QPalette::Text) : QColor(Qt::gray));
    Edit1->setPalette(look);
    if (pending) {
        qCInfo(lcPump) << "destination field edited: files wait until it is confirmed";
        m_pump->holdCopies();
    } else {
        qCInfo(lcPump) << "destination field no longer edited";
    }
    showStatus(m_pump->status());
    wakeClock();
}

void TForm_main::revertDestinationEdit()
{
    qCInfo(lcPump) << "destination edit undone";
    Edit1->setText(m_destinationShown);
}

void TForm_main::AIFileDropPan1DragFile(QObject *, const QList<QByteArray> &FileList)
{
    // Only the first dropped path counts, and only when it is a folder; it is
    // looked at off the UI thread and taken when the answer comes.
    if (!FileList.isEmpty())
        m_folderDropProbe->check(FileList.first());
}

bool TForm_main::isCheckingFolderDrop() const
{
    return m_folderDropProbe->isBusy() || m_pasteProbe->isBusy();
}

void TForm_main::Button1Click(QObject *)
{
    // The pump's last look tells whether the destination is a folder; asking
    // the file system here could hold the window.
    QString folder;
    if (m_pump->destinationIsFolder())
        folder = RawPath::toUser(destination());
    // Cancel keeps the destination the user already has.
    if (SelectFolder(false, folder, this))
        setDestination(RawPath::fromUser(folder));
}

QString TForm_main::homePage()
{
    // The maker's page where the build names one; else Tolvane's own page,
    // installed with it, as a file address (the project has no web site). It
    // is among the program's own files, so looking for it costs no wait; run
    // from its build folder, the program has it beside itself.
    const QString maker = QStringLiteral(TOLVANE_HOME_URL);
    if (!maker.isEmpty())
        return maker;
    const QDir folder(QCoreApplication::applicationDirPath());
    QString page = folder.absoluteFilePath(QStringLiteral(TOLVANE_HOME_PAGE));
    if (!folder.exists(page))
        page = folder.absoluteFilePath(QStringLiteral("tolvane.html"));
    return QUrl::fromLocalFile(QDir::cleanPath(page)).toString();
}

void TForm_main::StatusBar1Click(QObject *)
{
    OpenWithShell(homePage(), QString());
}

void TForm_main::AIFileDropPan2DragFile(QObject *, const QList<QByteArray> &FileList)
{
    m_queue->appendFiles(FileList);
}

void TForm_main::IdleTimer1Timer(QObject *)
{
    if (m_editPending && !m_pump->isCopying()) {
        // Files wait for the folder being typed; the counts still follow drops.
        m_pump->holdCopies();
        StatusBar1->setPanelText(StatusPanels::Copied, Texts::copiedCount(m_pump->copiedCount()));
        StatusBar1->setPanelText(StatusPanels::Remaining,
                                 Texts::remainingCount(m_queue->pendingCount()));
        IdleTimer1->sleep();
        return;
    }
    m_pump->tick();
    // Every wake-up costs CPU even when the tick changes nothing; sleep until
    // the queue or the destination changes. The texts of this pass are set.
    if (m_pump->isSettled())
        IdleTimer1->sleep();
}

void TForm_main::wakeClock()
{
    IdleTimer1->wake();
}

void TForm_main::pasteFiles()
{
    // Queued exactly as a drop of the same files on the queue panel.
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    const QList<QByteArray> files = RawPath::fromClipboard(mime);
    if (!files.isEmpty()) {
        AIFileDropPan2DragFile(AIFileDropPan2, files);
        return;
    }
    const bool text = mime && !mime->text().trimmed().isEmpty();
    qCInfo(lcQueue) << "paste: no local file on the clipboard; formats"
                    << (mime ? mime->formats() : QStringList());
    tellBriefly(text ? Texts::clipboardHasText() : Texts::clipboardHasNoFiles());
}

// Files on the clipboard pasted into the destination field: one folder
// becomes the destination, as dropped on the row; anything else is queued,
// as pasted on the list. False when the clipboard holds no file: the field
// then pastes its text as usual.
bool TForm_main::pasteIntoDestinationField()
{
    const QList<QByteArray> files =
        RawPath::fromClipboard(QGuiApplication::clipboard()->mimeData());
    if (files.isEmpty())
        return false;
    if (files.size() == 1)
        m_pasteProbe->check(files.first()); // off the UI thread; the answer decides
    else
        AIFileDropPan2DragFile(AIFileDropPan2, files);
    return true;
}

void TForm_main::showDestinationFieldMenu(const QPoint &at)
{
    // The field's own menu, with its 粘贴 going the same way as Ctrl+V.
    std::unique_ptr<QMenu> menu(Edit1->createStandardContextMenu());
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        // Named in newer Qt; before, known by the text Qt gives it, looked up as
        // Qt looks it up (Qt's own text: not one for Tolvane's translations).
        static const char *const QtPasteText = "&Paste";
        const QString paste = QCoreApplication::translate("QLineEdit", QtPasteText);
        if (action->objectName() != QLatin1String("edit-paste") && action->text() != paste &&
            !action->text().startsWith(paste + QLatin1Char('\t')))
            continue;
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] {
            if (!pasteIntoDestinationField())
                Edit1->paste();
        });
        if (!Edit1->isReadOnly() &&
            !RawPath::fromClipboard(QGuiApplication::clipboard()->mimeData()).isEmpty())
            action->setEnabled(true);
    }
    menu->exec(at);
}

bool TForm_main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            return pasteIntoDestinationField();
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
            isDestinationEditPending()) {
            revertDestinationEdit();
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
            if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason)
                commitTypedDestination();
        }
        if (event->type() == QEvent::ContextMenu) {
            showDestinationFieldMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_main::tellBriefly(const QString &text)
{
    StatusBar1->showTransient(text, m_briefMessageMs);
}

QList<int> TForm_main::selectedRows() const
{
    // Ranges, not indexes: Ctrl+A on 100,000 rows is one range.
    QList<int> rows;
    const QItemSelection selection = ListBox1->selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TForm_main::retrySelected()
{
    m_queue->retry(selectedRows());
}

void TForm_main::retryAll()
{
    m_queue->retry(m_queue->failedRows());
}

void TForm_main::removeSelected()
{
    m_pump->removeRows(selectedRows());
}

void TForm_main::clearFailed()
{
    m_pump->removeRows(m_queue->failedRows());
}

void TForm_main::closeEvent(QCloseEvent *event)
{
    // Off the screen at once: the copy is told to stop, not waited for.
    IdleTimer1->setEnabled(false);
    m_pump->stop();
    QWidget::closeEvent(event);
}
