#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a session logging out, Ctrl+C in a
// terminal) into a Qt signal on the thread that made this object, so the
// program can stop as when its window is closed: the copy cancelled and its
// temporary file removed. A second such signal ends the program at once.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_pipe[2] = {-1, -1};
};
