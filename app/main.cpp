#include "app/TolvaneApplication.h"
#include "app/Unit_main.h"
#include "core/CopyPump.h"
#include "core/Log.h"
#include "core/PlatformChoice.h"
#include "core/WorkerPool.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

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
    TolvaneApplication app(argc, argv);
    // Only Tolvane itself: programs it starts (the web browser) get the user's environment.
    if (!platform.platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    qCInfo(lcApp).noquote() << PlatformChoice::describe(platform, env) << "- running on"
                            << QGuiApplication::platformName();

    TForm_main Form_main;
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
