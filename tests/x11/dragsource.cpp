// A drag source and clipboard owner for the X11 tests: a small window that,
// when dragged from, offers the paths given on its command line as
// text/uri-list.
//
//   tolvane_dragsource [--pos X,Y] [--title TITLE] [--timeout SECONDS] [--list FILE]
//                      [--move | --move-only] [--uri URI]... [--clipboard FORM] [PATH...]
//
// --list adds the paths in FILE, one a line, for drops too big for a command line.
// --move offers Copy and Move with Move as the default, and deletes the
//        dropped paths (folders with their content) when the target answers
//        Move, as a file manager does.
// --move-only offers Move alone, as a file manager does while Shift is held;
//        it deletes what the target says it moved as --move does.
// --uri  adds URI as one line of the list exactly as given (any scheme, no
//        checks); with --uri and no PATH, "--uri ''" alone offers an empty list.
// --clipboard puts the paths on the clipboard instead of offering a drag, in
//        one of the forms file managers use: uri-list (text/uri-list),
//        gnome (x-special/gnome-copied-files "copy"), kde-cut (text/uri-list
//        with application/x-kde-cutselection); each with the paths as text/plain;
//        or text: the paths as text/plain alone, as a text editor copies them.
//
// Prints "ready" once its window is shown (or the clipboard is owned),
// "dragging" once a drag has started, "answer: <action>" each time the
// target's answer changes while the drag hovers, "status: accept" or
// "status: refuse" for every answer an X11 target gives to a pointer position
// (a refusal changes no action), and "drop: <action>" when the drag ends
// (copy, move, link or ignore), then exits a few seconds later: 0 when the
// target took the drop, 1 when it refused it, 2 on bad arguments or timeout.
// A clipboard owner prints "pasted: <format>"
// for each format fetched from it and stays until its timeout.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArrayList>
#include <QClipboard>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#if defined(TOLVANE_DRAGSOURCE_XCB) && QT_CONFIG(xcb)
#define TOLVANE_XDND_STATUS 1
#include <xcb/xcb.h>
#endif

namespace {

constexpr int LingerMs = 3000;

// Built from the raw argv bytes: going through QString or QUrl would turn a
// name that is not UTF-8 into replacement characters.
QByteArrayList fileUris(const QByteArrayList &paths)
{
    QByteArrayList uris;
    uris.reserve(paths.size());
    for (const QByteArray &path : paths)
        uris.append("file://" + path.toPercentEncoding("/"));
    return uris;
}

QByteArray uriList(const QByteArrayList &uris)
{
    return uris.isEmpty() ? QByteArray() : uris.join("\r\n") + "\r\n";
}

// Tells the test which formats a paste fetched.
class ClipboardData : public QMimeData
{
protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        std::printf("pasted: %s\n", qPrintable(format));
        std::fflush(stdout);
        return QMimeData::retrieveData(format, type);
    }
};

std::unique_ptr<QMimeData> clipboardData(const QByteArray &form, const QByteArrayList &uris,
                                         const QByteArrayList &paths)
{
    auto mime = std::make_unique<ClipboardData>();
    if (form == "gnome") {
        mime->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + uris.join('\n'));
    } else if (form == "kde-cut") {
        mime->setData(QStringLiteral("text/uri-list"), uriList(uris));
        mime->setData(QStringLiteral("application/x-kde-cutselection"), "1");
    } else if (form == "uri-list") {
        mime->setData(QStringLiteral("text/uri-list"), uriList(uris));
    } else if (form != "text") {
        return nullptr;
    }
    mime->setData(QStringLiteral("text/plain"), paths.join('\n'));
    return mime;
}

const char *actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

#ifdef TOLVANE_XDND_STATUS
// Qt keeps a target's XdndStatus to itself and tells only of a changed
// action: a test waiting for a refusal needs every answer.
class XdndStatusReporter : public QAbstractNativeEventFilter
{
public:
    explicit XdndStatusReporter(xcb_connection_t *connection)
    {
        static const char name[] = "XdndStatus";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (reply)
            m_status = reply->atom;
        std::free(reply);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (m_status == XCB_ATOM_NONE || type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->type != m_status)
            return false;
        // Bit 0 of the second word: the target would take a drop here.
        std::printf("status: %s\n", (client->data.data32[1] & 1) ? "accept" : "refuse");
        std::fflush(stdout);
        return false; // Qt's drag goes on as usual
    }

private:
    xcb_atom_t m_status = XCB_ATOM_NONE;
};
#endif

class DragSource : public QLabel
{
public:
    DragSource(QByteArray uris, QByteArrayList movePaths, Qt::DropActions offered,
               Qt::DropAction proposed, QWidget *parent = nullptr)
        : QLabel(QStringLiteral("drag me"), parent), m_uris(std::move(uris)),
          m_movePaths(std::move(movePaths)), m_offered(offered), m_proposed(proposed)
    {
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::Box);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressPos = event->position().toPoint();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_dragging)
            return;
        if ((event->position().toPoint() - m_pressPos).manhattanLength() <
            QApplication::startDragDistance())
            return;
        m_dragging = true;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData; // the drag takes ownership
        mime->setData(QStringLiteral("text/uri-list"), m_uris);
        drag->setMimeData(mime);
        // What the target under the pointer last answered, as the cursor shows it.
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            std::printf("answer: %s\n", actionName(action));
            std::fflush(stdout);
        });
        std::puts("dragging");
        std::fflush(stdout);
        const Qt::DropAction result = drag->exec(m_offered, m_proposed);
        std::printf("drop: %s\n", actionName(result));
        std::fflush(stdout);
        // A file manager removes what it moved: the target said it took it.
        if (result == Qt::MoveAction) {
            for (const QByteArray &path : std::as_const(m_movePaths)) {
                std::error_code ignored;
                std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
            }
        }
        // The target fetches the data only after the drop is reported here, from
        // this process: stay a little while to serve it.
        const int code = result == Qt::IgnoreAction ? 1 : 0;
        QTimer::singleShot(LingerMs, this, [code] { QApplication::exit(code); });
    }

private:
    QByteArray m_uris;
    QByteArrayList m_movePaths;
    Qt::DropActions m_offered;
    Qt::DropAction m_proposed;
    QPoint m_pressPos;
    bool m_dragging = false;
};

int usage()
{
    std::fputs("usage: tolvane_dragsource [--pos X,Y] [--title TITLE] [--timeout SECONDS] "
               "[--list FILE] [--move | --move-only] [--uri URI]... [--clipboard FORM] [PATH...]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Read the paths before QApplication sees argv; it may drop arguments it knows.
    QByteArrayList paths;
    QByteArrayList rawUris;
    bool rawGiven = false;
    Qt::DropActions offered = Qt::CopyAction;
    Qt::DropAction proposed = Qt::CopyAction;
    QByteArray clipboardForm;
    QPoint pos(0, 0);
    QString title = QStringLiteral("tolvane-dragsource");
    int timeoutSeconds = 60;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--pos" && i + 1 < argc) {
            const QByteArrayList xy = QByteArray(argv[++i]).split(',');
            if (xy.size() != 2)
                return usage();
            pos = QPoint(xy.at(0).toInt(), xy.at(1).toInt());
        } else if (!optionsDone && arg == "--title" && i + 1 < argc) {
            title = QString::fromLocal8Bit(argv[++i]);
        } else if (!optionsDone && arg == "--timeout" && i + 1 < argc) {
            timeoutSeconds = QByteArray(argv[++i]).toInt();
        } else if (!optionsDone && arg == "--list" && i + 1 < argc) {
            QFile list(QString::fromLocal8Bit(argv[++i]));
            if (!list.open(QIODevice::ReadOnly))
                return usage();
            // Raw bytes, as from argv: a name need not be UTF-8.
            for (const QByteArray &line : list.readAll().split('\n')) {
                if (!line.isEmpty())
                    paths.append(line);
            }
        } else if (!optionsDone && arg == "--move") {
            offered = Qt::CopyAction | Qt::MoveAction;
            proposed = Qt::MoveAction;
        } else if (!optionsDone && arg == "--move-only") {
            offered = Qt::MoveAction;
            proposed = Qt::MoveAction;
        } else if (!optionsDone && arg == "--uri" && i + 1 < argc) {
            rawGiven = true;
            if (argv[++i][0] != '\0')
                rawUris.append(QByteArray(argv[i]));
        } else if (!optionsDone && arg == "--clipboard" && i + 1 < argc) {
            clipboardForm = argv[++i];
        } else if (!optionsDone && arg.startsWith("--")) {
            return usage();
        } else {
            paths.append(arg);
        }
    }
    if (paths.isEmpty() && !rawGiven)
        return usage();
    const QByteArrayList uris = fileUris(paths) + rawUris;

    QApplication app(argc, argv);
    if (!clipboardForm.isEmpty()) {
        std::unique_ptr<QMimeData> mime = clipboardData(clipboardForm, uris, paths);
        if (!mime)
            return usage();
        QApplication::clipboard()->setMimeData(mime.release()); // the clipboard owns it
        QTimer::singleShot(0, &app, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
        QTimer::singleShot(timeoutSeconds * 1000, &app, [] { QApplication::exit(0); });
        return app.exec();
    }
#ifdef TOLVANE_XDND_STATUS
    std::unique_ptr<XdndStatusReporter> statusReporter;
    if (auto *x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        statusReporter = std::make_unique<XdndStatusReporter>(x11->connection());
        app.installNativeEventFilter(statusReporter.get());
    }
#endif
    DragSource window(uriList(uris), paths, offered, proposed);
    window.setWindowTitle(title);
    window.setFixedSize(120, 80);
    window.move(pos);
    window.show();

    QTimer::singleShot(0, &window, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    // Never outlive a test run that lost track of this window.
    QTimer::singleShot(timeoutSeconds * 1000, &app, [] {
        std::puts("drop: timeout");
        std::fflush(stdout);
        QApplication::exit(2);
    });
    return app.exec();
}
