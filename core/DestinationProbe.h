#pragma once

#include "core/CopyReason.h"
#include "core/WorkerCall.h"

#include <QByteArray>
#include <QObject>

#include <functional>

// Looks at a would-be destination folder on a worker thread: a stat of a
// share whose server is gone may not return for minutes, and the window must
// not wait for it.
class DestinationProbe : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        CopyReason reason = CopyReason::None; // None: an existing folder
        quint64 device = 0;                   // its st_dev
        quint64 inode = 0;                    // and st_ino: which folder it is
        qint64 owner = -1;                    // st_uid; -1 where there is none (Windows)
        bool stableIds = true;                // see FileIdentity::stableIds
        int errorCode = 0;
        bool isFolder() const { return reason == CopyReason::None; }
    };

    using Inspector = std::function<Result(const QByteArray &folder)>;

    explicit DestinationProbe(WorkerPool *pool, QObject *parent = nullptr);

    // What a look does; inspect() unless a test stands in for a file system.
    void setInspector(Inspector inspector) { m_inspector = std::move(inspector); }

    // Starts a look at `folder`; the answer of a look still running is dropped.
    void check(const QByteArray &folder);
    // Drops the answer of the look still running, if any.
    void forget() { m_call.forget(); }
    bool isBusy() const { return m_call.isBusy(); }
    // How long the running look has taken so far.
    qint64 elapsedMs() const { return m_call.elapsedMs(); }
    // Blocks until the running look has answered (tests, shutdown).
    void waitForResult() { m_call.waitForResult(); }

    // The look itself, blocking.
    static Result inspect(const QByteArray &folder);

signals:
    void checked(const QByteArray &folder, const DestinationProbe::Result &result);

private:
    Inspector m_inspector = &DestinationProbe::inspect;
    QByteArray m_folder;
    WorkerCall<Result> m_call;
};
Q_DECLARE_METATYPE(DestinationProbe::Result)
