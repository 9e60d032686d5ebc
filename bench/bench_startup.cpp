// Tolvane's start-up next to a minimal Qt Widgets program: time from starting
// the process until its window is mapped, and the memory it holds once idle.
// Both are started in turn (ABBA order, so drift on the machine hits both
// alike) on a private Xvfb with no window manager, which this program starts.
//
// Between the two, the minimal program again with what Tolvane's window adds,
// one thing more on each line, to show where the difference goes.
//
// Usage: tolvane_startup_bench [starts-per-program [program-a program-b]]
// (default 10 starts of each; with two programs given, just those two).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct Sample
{
    double mapMs = -1;
    double rssMiB = 0;
    double pssMiB = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Rss and Pss in MiB from /proc/PID/smaps_rollup.
std::pair<double, double> memoryOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    double rss = 0, pss = 0;
    if (!file.open(QIODevice::ReadOnly))
        return {rss, pss};
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Rss:")
            rss = parts[1].toDouble() / 1024.0;
        else if (parts[0] == "Pss:")
            pss = parts[1].toDouble() / 1024.0;
    }
    return {rss, pss};
}

// An Xvfb of our own, and a connection to it that hears every top-level window
// being mapped.
class PrivateDisplay
{
public:
    bool start()
    {
        // -displayfd: the server picks a free display number and writes it to us.
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        QByteArray number;
        while (!number.endsWith('\n') && m_server.waitForReadyRead(15000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        return true;
    }

    void stop()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    ~PrivateDisplay() { stop(); }

    QString name() const { return m_name; }

    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

    // Waits for a top-level window to be mapped; false after timeoutMs.
    bool waitForMap(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                free(event);
                if (mapped)
                    return true;
            }
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return false;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

private:
    QString m_name;
    QProcess m_server;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

struct Program
{
    QByteArray label;
    QString path;
    QStringList arguments;
};

// Starts the program, waits for its window, lets it settle and reads its memory.
Sample startOnce(PrivateDisplay &display, const Program &program,
                 const QProcessEnvironment &environment, int settleMs)
{
    Sample sample;
    display.drain();
    QProcess process;
    process.setProgram(program.path);
    process.setArguments(program.arguments);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (process.waitForStarted(10000) && display.waitForMap(20000)) {
        sample.mapMs = double(clock.nsecsElapsed()) / 1e6;
        // Idle: what it holds once the first paint and any late start-up work are done.
        QThread::msleep(settleMs);
        std::tie(sample.rssMiB, sample.pssMiB) = memoryOf(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return sample;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int starts = argc > 1 ? qMax(2, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    const QString minimal = QStringLiteral(TOLVANE_BENCH_MINIMAL);
    const QStringList cjk{QStringLiteral("--cjk")};
    const QStringList status = cjk + QStringList{QStringLiteral("--status-font")};
    const QStringList skin =
        status + QStringList{QStringLiteral("--skin"), QStringLiteral(TOLVANE_BENCH_SKIN)};
    // The yardstick first, Tolvane last; between them the yardstick with what
    // Tolvane's window adds, one thing more on each line.
    std::vector<Program> programs{
        {"minimal Qt Widgets program", minimal, {}},
        {"  + Chinese text, Song face", minimal, cjk},
        {"  + status-bar font", minimal, status},
        {"  + the skin's style sheet", minimal, skin},
        {"Tolvane", QStringLiteral(TOLVANE_BENCH_TOLVANE), {}},
    };
    if (argc > 3) {
        programs = {{argv[2], QString::fromLocal8Bit(argv[2]), {}},
                    {argv[3], QString::fromLocal8Bit(argv[3]), {}}};
    }
    const size_t count = programs.size();

    PrivateDisplay display;
    if (!display.start()) {
        std::printf("start-up: skipped (cannot start Xvfb)\n");
        return 0;
    }
    // A user's first start: no settings, the user's language, no window manager.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    const int settleMs = 1000;

    // One start of each first, unmeasured: the files they read come into the cache.
    for (const Program &program : programs)
        startOnce(display, program, environment, 0);

    // Forward, then backward (A B B A for two): drift on the machine hits all alike.
    std::vector<std::vector<Sample>> samples(count);
    for (int round = 0; round < starts; ++round) {
        for (size_t i = 0; i < count; ++i) {
            const size_t which = round % 2 ? count - 1 - i : i;
            samples[which].push_back(startOnce(display, programs[which], environment, settleMs));
        }
    }

    std::vector<std::array<double, 3>> figures(count);
    for (size_t which = 0; which < count; ++which) {
        std::vector<double> map, rss, pss;
        for (const Sample &s : samples[which]) {
            if (s.mapMs < 0) {
                std::printf("start-up: %s did not map its window\n",
                            programs[which].label.constData());
                return 1;
            }
            map.push_back(s.mapMs);
            rss.push_back(s.rssMiB);
            pss.push_back(s.pssMiB);
        }
        figures[which] = {median(map), median(rss), median(pss)};
        std::printf("  %-28s mapped %6.1f ms (%.1f-%.1f) %.2fx, idle RSS %5.1f MiB %.2fx, "
                    "PSS %5.1f MiB\n",
                    programs[which].label.constData(), figures[which][0],
                    *std::min_element(map.begin(), map.end()),
                    *std::max_element(map.begin(), map.end()), figures[which][0] / figures[0][0],
                    figures[which][1], figures[which][1] / figures[0][1], figures[which][2]);
    }
    std::printf("  medians of %d starts each, in rounds forward and backward, on Xvfb without a "
                "window manager\n",
                starts);
    const char *names[2] = {"start-up: time to window mapped / minimal",
                            "start-up: idle RSS / minimal"};
    for (int k = 0; k < 2; ++k) {
        const double ratio = figures[count - 1][k] / figures[0][k];
        std::printf("%-44s %12.2f %-4s goal %-12s %s\n", names[k], ratio, "x", "<= 1.2",
                    ratio <= 1.2 ? "ok" : "MISSED");
    }
    return 0;
}
