/*
 * Installs one handler for the three stop signals that counts requests and writes each signal's
 * number to a non-blocking pipe; a QSocketNotifier on the read end wakes the event loop, where
 * readPipe emits stopRequested once per byte. The write end and the counter are globals shared
 * with the handler: the constructor sets them, and the destructor restores the default actions and
 * clears the write end before closing the pipe.
 */
#include "core/StopSignals.h"

#include "core/Log.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int Stops[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler can reach only globals; it writes the signal's number to
// the pipe (the self-pipe trick) and the event loop reads it.
std::atomic<int> writeEnd{-1};
std::atomic<int> requests{0};

void onStopSignal(int signalNumber)
{
    // write() may change errno under the code the signal interrupted, so errno is put back before
    // returning.
    const int savedErrno = errno;
    if (requests.fetch_add(1) > 0) {
        // Asked twice: the user wants out now.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
    const char byte = char(signalNumber);
    if (const int fd = writeEnd.load(); fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp) << "no pipe for stop signals; SIGTERM will end the program abruptly";
        return;
    }
    writeEnd = m_pipe[1];
    requests = 0;
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : Stops)
        ::sigaction(signalNumber, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (m_pipe[0] < 0)
        return;
    for (int signalNumber : Stops)
        ::signal(signalNumber, SIG_DFL);
    writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void StopSignals::readPipe()
{
    char byte = 0;
    // The read end is non-blocking, so the loop ends once the pipe is empty, and signals that
    // arrive together each emit.
    while (::read(m_pipe[0], &byte, 1) == 1) {
        qCInfo(lcApp) << "signal" << int(byte) << "received; stopping";
        emit stopRequested(int(byte));
    }
}
