#include "app/TolvaneApplication.h"
#include "app/Unit_main.h"
#include "core/CopyPump.h"
#include "core/Log.h"
#include "core/PlatformChoice.h"
#include "core/StopSignals.h"
#include "core/WorkerPool.h"

#include <QGuiApplication>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

// Qt meets a display it cannot reach with a few warnings and an abort (exit
// code 134, "reinstalling the application may fix this problem") while the
// application object is built. Until then its messages are held: that failure
// becomes one line and exit code 1, anything else is passed on as it came.
class DisplayConnection
{
public:
    DisplayConnection()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(hold);
    }

    ~DisplayConnection()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
        for (const Held &message : std::as_const(m_held))
            pass(message);
    }

    DisplayConnection(const DisplayConnection &) = delete;
    DisplayConnection &operator=(const DisplayConnection &) = delete;

private:
    struct Held
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        DisplayConnection *self = s_current;
        const Held message{type, context.category, text};
        if (type != QtFatalMsg) {
            self->m_held.append(message);
            return;
        }
        if (self->displayUnreachable()) {
            const QByteArray where = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                         ? "DISPLAY=" + qgetenv("DISPLAY")
                                         : "WAYLAND_DISPLAY=" + qgetenv("WAYLAND_DISPLAY");
            std::fprintf(stderr,
                         "tolvane: cannot reach the display (%s); to run without a desktop "
                         "use: xvfb-run -a tolvane\n",
                         where.constData());
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        }
        for (const Held &earlier : std::as_const(self->m_held))
            self->pass(earlier);
        self->m_held.clear();
        self->pass(message); // Qt aborts when this returns
    }

    // What the X11 and Wayland platforms say when their display does not answer.
    bool displayUnreachable() const
    {
        return std::any_of(m_held.cbegin(), m_held.cend(), [](const Held &message) {
            return message.text.contains(QLatin1String("could not connect to display")) ||
                   message.text.contains(QLatin1String("Failed to create wl_display"));
        });
    }

    void pass(const Held &message) const
    {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        if (m_previous)
            m_previous(message.type, context, message.text);
        else
            std::fprintf(stderr, "%s\n",
                         qUtf8Printable(qFormatLogMessage(message.type, context, message.text)));
    }

    // The handler Qt calls is a plain function; it finds its holder here.
    static inline DisplayConnection *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<Held> m_held;
};

} // namespace

int main(int argc, char *argv[])
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display Qt would abort with a long platform-plugin message.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY") &&
        !qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        std::fputs("tolvane: no display found (DISPLAY is not set); to run without a desktop use: "
                   "xvfb-run -a tolvane\n",
                   stderr);
        return EXIT_FAILURE;
    }
#endif
    const PlatformChoice::Environment env = PlatformChoice::Environment::fromProcess();
    const PlatformChoice::Decision platform = PlatformChoice::decide(env);
    if (!platform.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.platform);
    std::optional<DisplayConnection> connecting(std::in_place);
    TolvaneApplication app(argc, argv);
    connecting.reset();
    // Only Tolvane itself: programs it starts (the web browser) get the user's environment.
    if (!platform.platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    qCInfo(lcApp).noquote() << PlatformChoice::describe(platform, env) << "- running on"
                            << QGuiApplication::platformName();

    TForm_main Form_main;
    app.returnFreedHeapAfterFirstPaint(&Form_main);
    // Taken once, for the process: a logout or Ctrl+C closes the window as the
    // user would, which stops the copy and removes its temporary file.
    StopSignals stops;
    QObject::connect(&stops, &StopSignals::stopRequested, &Form_main, &QWidget::close);
    Form_main.show();
    const int exitCode = app.exec();
    // A stopped copy removes its temporary file when its worker returns. One
    // blocked in the kernel (a share whose server is gone) would hold every
    // destructor below: end without them; the kernel frees the thread.
    if (!Form_main.pump()->waitForWorkers(WorkerPool::ShutdownWaitMs)) {
        qCWarning(lcApp) << "a worker is still blocked in a file-system call; exiting without it";
        std::fflush(stderr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
