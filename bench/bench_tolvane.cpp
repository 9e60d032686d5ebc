// Prints Tolvane's speed and memory figures next to their goals.
// Usage: tolvane_bench [work-folder]   (the folder must have ~2.5 GiB free)
// Run with QT_QPA_PLATFORM=offscreen when there is no display.

#include "app/Unit_main.h"
#include "components/FileDropPan.h"
#include "components/IdleTimer.h"
#include "components/StatusPanels.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"
#include "core/RawPath.h"
#include "tests/TestDrops.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using TestDrops::PlatformMimeData;

namespace {

// Reads /proc/self/statm, whose second field is the resident size in pages, and turns pages into
// MiB with the system page size: 25,600 pages of 4,096 bytes give 100 MiB. If the file cannot be
// opened or read, the result is 0.
double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        // If fewer than two fields are read, resident is reset so a partial read counts as
        // nothing.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU time of the whole process, every thread included, so the pump's and queue's workers count as
// well as the UI thread.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// One result row: the figure's name padded to 44 columns, its value, unit, goal, and "ok" or
// "MISSED". The start-up bench prints its rows in the same format. Flushing prints each row as its
// bench ends, even when stdout is a pipe.
void line(const char *what, double value, const char *unit, const char *goal, bool ok)
{
    std::printf("%-44s %12.2f %-4s goal %-12s %s\n", what, value, unit, goal, ok ? "ok" : "MISSED");
    std::fflush(stdout);
}

// Writes `size` bytes in blocks of 1 MiB and syncs them, so the timed copy reads a file already on
// the disk. The last block may be short: 2.5 MiB is written as 1, 1 and 0.5 MiB. It returns false
// if the open, any write, the sync or the close fails.
bool writeFile(const QByteArray &path, qint64 size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The pattern wraps modulo 256 as it is stored in a char.
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 131 + 7);
    for (qint64 done = 0; done < size;) {
        const qint64 n = qMin<qint64>(block.size(), size - done);
        // A short write counts as a failure, like an error.
        if (::write(fd, block.constData(), size_t(n)) != n) {
            ::close(fd);
            return false;
        }
        block[0] = char(block[0] + 1); // no two blocks alike
        done += n;
    }
    return ::fsync(fd) == 0 && ::close(fd) == 0;
}

// The caller's values are sorted, and the middle one is taken, or the mean of the two middle ones:
// {3, 1, 2} gives 2, and {4, 1, 3, 2} gives 2.5. Every caller here passes at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// `urls` as a file manager's drop hands them over: the URI list's bytes.
QByteArray uriList(const QList<QUrl> &urls)
{
    QByteArray list;
    for (const QUrl &url : urls)
        list += url.toEncoded() + "\r\n";
    return list;
}

// The CPU time of the calling thread: what it did itself, whatever else ran.
double threadCpuMs()
{
    // This clock counts only while this thread runs, so time spent blocked or waiting costs
    // nothing.
    timespec now = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Filled by timedDrop; every field is in milliseconds.
struct DropTimes
{
    double heldMs;   // the drag's entry and the drop on the UI thread, as the clock goes
    double heldCpu;  // the same in the UI thread's own CPU time
    double eventMs;  // the longer of the two, each a hold of its own
    double laterCpu; // the UI thread's longest pass afterwards, in its own CPU time
    double queuedMs; // until every entry was in the queue
};

// How long a drop held the UI thread, and how long until every entry was in
// the queue. The drag's entry and the drop are two events, with the event loop
// running between them, as in a real drag.
DropTimes timedDrop(TForm_main &form, const QList<QUrl> &dropped)
{
    // The drop carries the raw URI-list bytes, as another program's drag would.
    const PlatformMimeData mime(uriList(dropped));
    // Qt item views take drag and drop events on their viewport, not on the view itself.
    QWidget *target = form.ListBox1->viewport();
    const QPoint at = target->rect().center();
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuMs();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The drag's entry alone, measured before the drop is sent.
    const double enterMs = double(clock.nsecsElapsed()) / 1e6;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Both events together: the drag's entry and the drop.
    const double blockedMs = double(clock.nsecsElapsed()) / 1e6;
    const double blockedCpu = threadCpuMs() - cpu;
    double laterCpu = 0;
    // The queue takes the entries in after the drop returns, so events are run until it is done.
    // WaitForMoreEvents sleeps until something arrives.
    while (form.queue()->isTakingIn()) {
        // Waiting costs no CPU time: what a pass costs is its events' work.
        const double before = threadCpuMs();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Only the costliest single pass is kept, not the sum of all passes.
        laterCpu = std::max(laterCpu, threadCpuMs() - before);
    }
    // One more pass handles whatever was posted as the intake ended.
    QApplication::processEvents();
    // The drop's own share is the total minus the entry: with an entry of 3 ms and a total of 10
    // ms, the drop took 7 ms, so eventMs is 7.
    return {blockedMs, blockedCpu, std::max(enterMs, blockedMs - enterMs), laterCpu,
            double(clock.nsecsElapsed()) / 1e6};
}

// `count` empty files in `dir`, as URLs.
QList<QUrl> makeFiles(const QByteArray &dir, int count)
{
    ::mkdir(dir.constData(), 0755);
    // Files that already exist are kept as they are, because there is no O_TRUNC. A file that
    // cannot be made still gets its URL, and a folder that already exists is reused.
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = dir + "/file-" + QByteArray::number(i) + ".txt";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        // The raw path bytes become a QString by the locale's file-name encoding.
        urls << QUrl::fromLocalFile(QFile::decodeName(path));
    }
    return urls;
}

// mountinfo has one line per mount, so its newlines count the mounts. The result is -1 if the
// table cannot be read.
int mountCount()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? int(table.readAll().count('\n')) : -1;
}

// Drops alone, as bench/mounts_bench.sh runs them among many mounts:
// the median of `rounds` drops of 10,000 and of 100,000 files, each into a
// fresh window.
void benchDrops(const QByteArray &work, int rounds)
{
    // 10,000 files are made once. The list of 100,000 is the same URLs ten times over.
    const QList<QUrl> urls = makeFiles(work + "/many", 10000);
    QList<QUrl> many;
    for (int i = 0; i < 10; ++i)
        many += urls;
    std::printf("  %d mounts, %d rounds (medians, largest in brackets)\n", mountCount(), rounds);
    {
        // Where the window's thread spends a drop of 100,000: reading the
        // dropped names, and finding their mounts.
        const PlatformMimeData mime(uriList(many));
        WorkerPool workers;
        // An unmeasured first call, so the five timed rounds below do not pay for reading the
        // table.
        workers.mountsOf({"/"}); // the table read once
        // Each figure starts high, so the first round replaces it and the fastest round is kept.
        double readMs = 1e9, mountsMs = 1e9;
        QList<QByteArray> paths, mounts;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer clock;
            clock.start();
            paths = RawPath::fromMimeData(&mime);
            readMs = std::min(readMs, double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            mounts = workers.mountsOf(paths);
            mountsMs = std::min(mountsMs, double(clock.nsecsElapsed()) / 1e6);
        }
        // The look on the worker at 10,000 of them, against asking the
        // file system about each path alone.
        const QList<QByteArray> tenThousand = paths.first(10000);
        double lookMs = 1e9, statMs = 1e9;
        for (int round = 0; round < 5; ++round) {
            // A fresh queue each round, so no round sees entries left by an earlier one.
            CopyQueue queue(&workers);
            QElapsedTimer clock;
            clock.start();
            queue.appendFiles(tenThousand);
            // Blocks until the worker's look at every path is done, so the clock covers the whole
            // intake.
            queue.waitForIntake();
            lookMs = std::min(lookMs, double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            // For comparison, each path's identity is asked for one by one on this thread.
            FileIdentity identity;
            for (const QByteArray &path : tenThousand)
                regularFileIdentity(path, &identity);
            statMs = std::min(statMs, double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("  10,000 files looked at in %.1f ms, their identities alone in %.1f ms "
                    "(fastest of 5)\n",
                    lookMs, statMs);
        std::printf("  100,000 names read from the drop in %.1f ms, their mounts found in %.1f ms "
                    "(%lld found; fastest of 5)\n",
                    readMs, mountsMs, qlonglong(mounts.size()));
    }
    // The same measurement runs for the drop of 10,000 and then for the drop of 100,000.
    const QList<QUrl> *const drops[] = {&urls, &many};
    for (const QList<QUrl> *dropped : drops) {
        std::vector<double> held, heldCpu, event, later, queued;
        double first = 0;
        for (int round = 0; round < rounds; ++round) {
            // A fresh window each round, so the queue starts empty.
            TForm_main form;
            // The idle timer is off for the measurement, so only the drop's own work runs on the
            // UI thread.
            form.IdleTimer1->setEnabled(false);
            form.show();
            // The window is shown and its pending events handled before the clock starts.
            QApplication::processEvents();
            const DropTimes times = timedDrop(form, *dropped);
            // The first round runs with cold caches, so it is printed on its own.
            if (round == 0)
                first = times.heldMs;
            held.push_back(times.heldMs);
            heldCpu.push_back(times.heldCpu);
            event.push_back(times.eventMs);
            later.push_back(times.laterCpu);
            queued.push_back(times.queuedMs);
        }
        const double heldMedian = median(held), queuedMedian = median(queued);
        std::printf("  drop of %lld files: UI thread held %.1f ms (%.1f; its own CPU %.1f ms; "
                    "first round %.1f ms), the longer event %.1f ms, the longest "
                    "pass later %.1f ms CPU, all queued after %.1f ms (%.1f)\n",
                    qlonglong(dropped->size()), heldMedian,
                    *std::max_element(held.begin(), held.end()), median(heldCpu), first,
                    median(event), median(later), queuedMedian,
                    *std::max_element(queued.begin(), queued.end()));
        // The goals differ: the smaller drop is judged by the time until all is queued, the larger
        // by how long it held the UI thread.
        if (dropped == &urls)
            line("drop of 10,000 files into the queue", queuedMedian, "ms", "<= 100 ms",
                 queuedMedian <= 100);
        else
            line("drop of 100,000 files: UI thread held", heldMedian, "ms", "<= 50 ms",
                 heldMedian <= 50);
    }
}

void benchDropAndMemory(const QByteArray &work)
{
    const QList<QUrl> urls = makeFiles(work + "/many", 10000);

    {
        TForm_main form;
        form.IdleTimer1->setEnabled(false);
        form.show();
        QApplication::processEvents();
        const DropTimes times = timedDrop(form, urls);
        std::printf("  the drop held the UI thread for %.1f ms\n", times.heldMs);
        line("drop of 10,000 files into the queue", times.queuedMs, "ms", "< 100 ms",
             times.queuedMs < 100);
    }

    // One drop of 100,000 entries (the same files ten times), shown in the list.
    QList<QUrl> many;
    for (int i = 0; i < 10; ++i)
        many += urls;
    TForm_main form;
    form.IdleTimer1->setEnabled(false);
    form.show();
    QApplication::processEvents();
    // The resident size before the drop, so only what the entries add is counted.
    const double base = residentMiB();
    const DropTimes drop = timedDrop(form, many);
    // Scrolling to the end makes the list lay out and paint its far rows too, so their memory is
    // counted.
    form.ListBox1->scrollToBottom();
    QApplication::processEvents();
    const double grown = residentMiB() - base;
    std::printf("  100,000 files: UI thread held %.1f ms, all queued after %.1f ms\n", drop.heldMs,
                drop.queuedMs);
    std::printf("  queue holds %d entries; resident %.1f MiB\n", form.queue()->count(),
                residentMiB());
    // The goal reads 100 MB but the test compares MiB: 100,000,000 bytes are about 95.4 MiB, hence
    // 95.
    line("memory for 100,000 queued entries", grown, "MiB", "< 100 MB", grown < 95.0);

    // The answer to a drag of 100,000 names as it enters the window: the list
    // as another program's drag brings it (raw text/uri-list bytes), and as
    // this process's own QMimeData holds it.
    {
        // Built like uriList: each URL encoded and CRLF-terminated.
        QByteArray list;
        for (const QUrl &url : std::as_const(many))
            list += url.toEncoded() + "\r\n";
        PlatformMimeData foreign(list);
        // A QMimeData made in this process holds the URLs as objects, not as raw list bytes.
        QMimeData own;
        own.setUrls(many);
        // Five rounds of enter and move, each timed, with a leave after each round so the next
        // starts afresh. The median is returned, or -1 if the window did not accept the drag as a
        // copy.
        const auto enterMs = [&form](QMimeData *mime) {
            const QPoint at = form.ListBox1->viewport()->rect().center();
            std::vector<double> times;
            for (int round = 0; round < 5; ++round) {
                QElapsedTimer clock;
                clock.start();
                // Copy and move are both offered; the window must choose copy.
                QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(form.ListBox1->viewport(), &enter);
                QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(form.ListBox1->viewport(), &move);
                times.push_back(double(clock.nsecsElapsed()) / 1e6);
                QDragLeaveEvent leave;
                QApplication::sendEvent(form.ListBox1->viewport(), &leave);
                if (!enter.isAccepted() || enter.dropAction() != Qt::CopyAction)
                    return -1.0;
            }
            std::sort(times.begin(), times.end());
            // Of five sorted times, index 2 is the median.
            return times[times.size() / 2];
        };
        // This process's own drag is only printed; the foreign one is judged against the goal.
        const double ownMs = enterMs(&own);
        const double foreignMs = enterMs(&foreign);
        std::printf("  drag of 100,000 names from this process answered in %.2f ms\n", ownMs);
        line("drag of 100,000 names answered (enter+move)", foreignMs, "ms", "< 16 ms",
             foreignMs >= 0 && foreignMs < 16);
    }

    // Then Ctrl+A and Delete, as a user clears the list, until the list is painted empty.
    form.ListBox1->setFocus();
    QElapsedTimer clock;
    clock.start();
    // Ctrl+A selects every row; its time is printed on its own.
    QTest::keyClick(form.ListBox1, Qt::Key_A, Qt::ControlModifier);
    const double selectedMs = double(clock.nsecsElapsed()) / 1e6;
    QTest::keyClick(form.ListBox1, Qt::Key_Delete);
    // The pass that removes the rows and paints the empty list falls within the measured time.
    QApplication::processEvents();
    const double clearedMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("  Ctrl+A took %.1f ms; %d entries left\n", selectedMs, form.queue()->count());
    // The figure passes only if the list also ended up empty.
    line("Ctrl+A and Delete on 100,000 entries", clearedMs, "ms", "< 1000 ms",
         clearedMs < 1000 && form.queue()->count() == 0);
}

// One copy through the running pump (ticks every 100 ms, as in the window);
// returns its seconds and the largest gap in a 10 ms UI timer meanwhile.
std::pair<double, double> pumpCopy(const QByteArray &source, const QByteArray &folder)
{
    // A pool, queue and pump of their own, with no window, so only the copy and its ticks run.
    WorkerPool workers;
    CopyQueue queue(&workers);
    CopyPump pump(&queue, &workers);
    queue.appendFiles({source});
    // The file is in the queue before a destination is set.
    queue.waitForIntake();
    pump.setDestination(folder);

    QEventLoop loop;
    qint64 largestGapNs = 0;
    QElapsedTimer sinceLast;
    // A precise 10 ms timer. The longest gap between its timeouts shows how long the event loop
    // was held.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        largestGapNs = qMax(largestGapNs, sinceLast.nsecsElapsed());
        sinceLast.restart();
    });
    QTimer ticks;
    // A tick every 100 ms drives the pump, and copyFinished ends the loop.
    QObject::connect(&ticks, &QTimer::timeout, &pump, &CopyPump::tick);
    QObject::connect(&pump, &CopyPump::copyFinished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    sinceLast.start();
    probe.start(10);
    ticks.start(100);
    // An immediate first tick, so the copy does not wait the first 100 ms.
    pump.tick();
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The timer's own 10 ms interval is subtracted: a largest gap of 14 ms is a stall of 4 ms.
    return {seconds, double(largestGapNs) / 1e6 - 10.0};
}

// `cp` and then `sync FILE`: the copy made durable, as the program makes it.
double cpCopy(const QByteArray &source, const QByteArray &folder)
{
    QElapsedTimer clock;
    clock.start();
    QProcess cp;
    cp.start(QStringLiteral("sh"),
             {QStringLiteral("-c"), QStringLiteral("cp \"$1\" \"$2/\" && sync \"$2/${1##*/}\""),
              QStringLiteral("sh"), QFile::decodeName(source), QFile::decodeName(folder)});
    cp.waitForFinished(-1);
    return double(clock.nsecsElapsed()) / 1e9;
}

qint64 allocatedKiB(const QByteArray &path)
{
    // st_blocks counts 512-byte units, so halving gives KiB. The result is -1 if stat fails.
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_blocks) / 2 : -1;
}

void benchCopy(const QByteArray &work, qint64 size, int rounds)
{
    const QByteArray src = work + "/big.bin";
    const QByteArray dstPump = work + "/pump";
    const QByteArray dstCp = work + "/cp";
    ::mkdir(dstPump.constData(), 0755);
    ::mkdir(dstCp.constData(), 0755);

    // Interleaved, each side with a freshly written source: storage noise and the
    // page cache treat both alike.
    std::vector<double> pumpTimes, cpTimes;
    double stallMs = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round copies with the pump first and then with cp, each from a source written just
        // before.
        for (const bool viaPump : {true, false}) {
            if (!writeFile(src, size)) {
                std::printf("cannot write %s\n", src.constData());
                return;
            }
            if (viaPump) {
                const auto [seconds, stall] = pumpCopy(src, dstPump);
                pumpTimes.push_back(seconds);
                stallMs = qMax(stallMs, stall);
                // The copy is removed so the next round writes into an empty folder.
                QFile::remove(QFile::decodeName(dstPump + "/big.bin"));
            } else {
                cpTimes.push_back(cpCopy(src, dstCp));
                QFile::remove(QFile::decodeName(dstCp + "/big.bin"));
            }
        }
    }
    QFile::remove(QFile::decodeName(src));
    // The fastest and slowest of a set of times, for the printed range.
    const auto spread = [](const std::vector<double> &v) {
        return std::pair{*std::min_element(v.begin(), v.end()),
                         *std::max_element(v.begin(), v.end())};
    };
    const auto [pumpMin, pumpMax] = spread(pumpTimes);
    const auto [cpMin, cpMax] = spread(cpTimes);
    const double pumpMedian = median(pumpTimes);
    const double cpMedian = median(cpTimes);
    std::printf("  %lld MiB, %d interleaved rounds: pump median %.2f s (%.2f-%.2f), "
                "cp + sync FILE median %.2f s (%.2f-%.2f)\n",
                size >> 20, rounds, pumpMedian, pumpMin, pumpMax, cpMedian, cpMin, cpMax);
    // The stall is the largest over all pump rounds.
    line("largest UI stall during the copies", stallMs, "ms", "< 50 ms", stallMs < 50);
    const double ratio = pumpMedian / cpMedian;
    // A ratio below 1 means the pump was faster than cp and sync.
    line("copy time / (cp + sync FILE), medians", ratio, "x", "<= 1.0", ratio <= 1.0);
}

void benchSparse(const QByteArray &work)
{
    const QByteArray src = work + "/sparse.bin";
    const QByteArray dst = work + "/sparse-copy";
    ::mkdir(dst.constData(), 0755);
    const int fd = ::open(src.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const QByteArray data(4096, 'd');
    // 4 KiB of data at an offset of 300 MiB, then the file is extended to 1 GiB, so everything
    // else is a hole.
    const bool made = fd >= 0 && ::pwrite(fd, data.constData(), 4096, qint64(300) << 20) == 4096 &&
                      ::ftruncate(fd, qint64(1) << 30) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!made) {
        std::printf("  sparse: cannot make the source\n");
        return;
    }
    const double seconds = pumpCopy(src, dst).first;
    const qint64 kib = allocatedKiB(dst + "/sparse.bin");
    std::printf("  sparse 1 GiB with 4 KiB of data: copied in %.3f s, the copy occupies %lld KiB\n",
                seconds, kib);
    // Passes only if the copy took under a second and allocates under 1,024 KiB, that is, the
    // holes stayed holes.
    line("sparse 1 GiB copy", seconds, "s", "< 1 s", seconds < 1.0 && kib >= 0 && kib < 1024);
    QFile::remove(QFile::decodeName(src));
    QFile::remove(QFile::decodeName(dst + "/sparse.bin"));
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Succeeds only if the program ends within 60 s, normally, with exit code 0.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

qint64 usedKiB(const QByteArray &folder)
{
    struct statvfs vfs = {};
    if (::statvfs(folder.constData(), &vfs) != 0)
        return -1;
    // Used space is the total blocks minus the free ones, times the fragment size: 1,000 used
    // blocks of 4,096 bytes are 4,000 KiB.
    return qint64(vfs.f_blocks - vfs.f_bfree) * qint64(vfs.f_frsize) / 1024;
}

// A copy within btrfs shares the source's blocks: on a loop image of its own.
void benchReflink(const QByteArray &work)
{
    // Mounting a loop image needs root, so other users skip this figure.
    if (::geteuid() != 0) {
        std::printf("  reflink: skipped (needs root to mount a btrfs image)\n");
        return;
    }
    const QString image = QFile::decodeName(work + "/btrfs.img");
    const QByteArray mount = work + "/btrfs";
    ::mkdir(mount.constData(), 0755);
    // An empty file is created, then extended to 1 GiB without writing, as the image for mkfs.
    QFile(image).open(QIODevice::WriteOnly);
    // Each step runs only if the one before succeeded.
    if (::truncate(QFile::encodeName(image).constData(), qint64(1) << 30) != 0 ||
        !run(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), QStringLiteral("-f"), image}) ||
        !run(QStringLiteral("mount"),
             {QStringLiteral("-o"), QStringLiteral("loop"), image, QFile::decodeName(mount)})) {
        std::printf("  reflink: skipped (no btrfs here: mkfs.btrfs or a loop mount failed)\n");
        QFile::remove(image);
        return;
    }
    const QByteArray src = mount + "/big.bin";
    const QByteArray dst = mount + "/copy";
    ::mkdir(dst.constData(), 0755);
    if (writeFile(src, qint64(512) << 20)) {
        ::sync();
        const qint64 before = usedKiB(mount);
        const double seconds = pumpCopy(src, dst).first;
        ::sync();
        const qint64 added = usedKiB(mount) - before;
        std::printf("  reflink, 512 MiB within btrfs: copied in %.3f s, used space grew %lld KiB\n",
                    seconds, added);
        // The limit is 10 MiB, which is 10,240 KiB.
        line("reflink 512 MiB: added space", double(added) / 1024.0, "MiB", "< 10 MiB",
             added < 10 * 1024);
    }
    run(QStringLiteral("umount"), {QFile::decodeName(mount)});
    QFile::remove(image);
}

// After 500 ms to settle, the window idles for 5 s while its status panels' paints are counted and
// the process's CPU share is measured: 2 ms of CPU in 5 s is 0.04 %.
void benchIdle()
{
    TForm_main form;
    form.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    int paints = 0;
    struct PaintCounter : QObject
    {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            // Returning false lets every paint go through; the filter only counts.
            return false;
        }
    } counter(&paints);
    // The filter is put on each panel, PanelCount of them.
    for (int i = 0; i < StatusPanels::PanelCount; ++i)
        form.StatusBar1->panel(StatusPanels::Panel(i))->installEventFilter(&counter);

    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const double percent = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9) * 100.0;
    std::printf("  status panel repaints while idle for 5 s: %d\n", paints);
    line("idle window CPU", percent, "%", "< 0.1 %", percent < 0.1);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // tolvane_bench --drops [rounds] [work-folder]: the drop figures alone.
    const bool dropsOnly = argc > 1 && qstrcmp(argv[1], "--drops") == 0;
    // At least one round, three by default; a rounds value that is not a number reads as 0 and
    // becomes 1.
    const int dropRounds = dropsOnly && argc > 2 ? qMax(1, atoi(argv[2])) : 3;
    if (dropsOnly) {
        // The option and its count are skipped, so argv[1] is again the work folder, if one is
        // given.
        argv += 2;
        argc -= 2;
    }
    // The XXXXXX in the template is replaced by a unique name, under the given folder or the
    // current one; the folder is removed when tmp goes out of scope.
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) +
                                     QStringLiteral("/tolvane-bench-XXXXXX")
                               : QDir::currentPath() + QStringLiteral("/tolvane-bench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot make a work folder\n");
        return 1;
    }
    const QByteArray work = QFile::encodeName(tmp.path());
    // TOLVANE_BENCH_MIB sets the copy size in MiB, 1 GiB by default: 256 gives 256 << 20 bytes.
    const qint64 size = qEnvironmentVariableIntValue("TOLVANE_BENCH_MIB") > 0
                            ? qint64(qEnvironmentVariableIntValue("TOLVANE_BENCH_MIB")) << 20
                            : qint64(1) << 30;
    std::printf("Tolvane bench, work folder %s\n", work.constData());
    if (dropsOnly) {
        benchDrops(work, dropRounds);
        return 0;
    }
    benchDropAndMemory(work);
    benchIdle();
    // At least five rounds, also when the variable is unset and reads as 0.
    const int rounds = qMax(5, qEnvironmentVariableIntValue("TOLVANE_BENCH_ROUNDS"));
    benchCopy(work, size, rounds);
    benchSparse(work);
    benchReflink(work);
    return 0;
}
