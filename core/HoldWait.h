#pragma once

#include "core/FileCopy.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace FileCopy {

// How long a copy waits for another program to let go of a file it needs. 2 s,
// as Go's internal/robustio: several of a virus scanner's or indexer's looks at
// a new file (~300 ms each), while a file a program keeps open is still
// reported within moments and far inside the 20 s after which a copy counts as
// stuck (graceful-fs's 60 s would hold the queue; Godot's 4 x 100 ms is one look).
constexpr qint64 kHoldPatienceMs = 2000;

// Waits out another program's brief hold on a file: each pause longer than the
// one before, until the patience is spent or the copy is cancelled.
class HoldWait
{
public:
    // `side`: what the pauses count as for the watcher, so a wait for a file in
    // the destination is never blamed on the source.
    HoldWait(Control &control, const Options &options, Side side)
        : m_control(control), m_options(options), m_side(side)
    {
    }

    // Pauses before the next try; false once the patience is spent or the copy
    // is cancelled, and the caller then fails as it would have without waiting.
    bool pause()
    {
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 left = kHoldPatienceMs - m_clock.elapsed();
        if (m_control.cancel || left <= 0)
            return false;
        m_control.side = m_side;
        ++m_control.steps;
        ++m_pauses;
        if (m_options.whileHeld)
            m_options.whileHeld();
        // In slices: removing the row or closing the window ends the wait at once.
        const QDeadlineTimer until(std::min(m_stepMs, left));
        while (!m_control.cancel && !until.hasExpired())
            QThread::msleep(
                static_cast<unsigned long>(std::clamp<qint64>(until.remainingTime(), 1, kSliceMs)));
        m_stepMs = std::min(m_stepMs * 2, kLongestStepMs);
        return !m_control.cancel;
    }

    int pauses() const { return m_pauses; }
    qint64 waitedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

private:
    static constexpr qint64 kLongestStepMs = 100;
    static constexpr qint64 kSliceMs = 10;

    Control &m_control;
    const Options &m_options;
    const Side m_side;
    QElapsedTimer m_clock;
    qint64 m_stepMs = 10;
    int m_pauses = 0;
};

} // namespace FileCopy
