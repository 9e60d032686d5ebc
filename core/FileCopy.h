#pragma once

#include "core/CopyReason.h"
#include "core/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <qnamespace.h>

#include <atomic>
#include <functional>
#include <utility>

// Copies one file into a folder without ever leaving a partial file under the
// target's name: data goes to a hidden temporary file in the folder, is synced,
// and then renamed over the target.
namespace FileCopy {

// Which side a copy is waiting on while it makes a call: a copy that makes no
// progress is stuck on that side.
enum class Side : quint8
{
    None,        // not in a call into a file system
    Source,      // opening, reading or checking the source
    Destination, // creating, writing, syncing or renaming in the folder
    Both,        // a call that reads and writes at once (copy_file_range, a clone)
};

// Shared between the copying thread and the thread that watches it.
struct Control
{
    std::atomic<bool> cancel{false};
    std::atomic<qint64> bytesDone{0};
    std::atomic<qint64> bytesTotal{-1};
    // Calls into a file system that have returned: progress that moves no bytes.
    std::atomic<quint64> steps{0};
    std::atomic<Side> side{Side::None};
    // The thread running the copy while it runs, so a call blocked in the
    // kernel can be interrupted; the copy then ends Cancelled if cancel is set.
    std::atomic<Qt::HANDLE> thread{nullptr};
};

// What a destination can take, as far as it says; -1 = no known limit.
struct Capacity
{
    qint64 maxFileSize = -1; // largest single file (FAT32: 4 GiB - 1)
    qint64 freeBytes = -1;
};

struct Options
{
    // Use an unnamed temporary file (O_TMPFILE) where the file system offers one,
    // so a killed process leaves nothing behind. Off forces the named fallback.
    bool anonymousTemp = true;
    // The st_dev the destination folder was confirmed on; 0 = no check. A folder
    // found on another file system (a share unmounted, leaving the empty folder
    // beneath it) fails with DestinationUnavailable, at the start and before the rename.
    quint64 expectedDevice = 0;
    // With expectedDevice, the folder's st_ino when it was confirmed; 0 = no
    // check. Another folder at the path since then (renamed away, a link put
    // in its place) fails with DestinationReplaced and gets nothing.
    quint64 expectedInode = 0;
    // With expectedDevice, where the folder's file system renumbers folders
    // (expectedInode 0): the owner the folder had; -1 = no check.
    qint64 expectedOwner = -1;
    // The file the user dropped; unknown = no check. A source that is another
    // file by now fails with SourceReplaced, and a link at the path is only
    // followed when the user dropped a link.
    FileIdentity source;
    // The user asked again for the file at the path (a retry): a regular file
    // of the same owner on the same device is taken as it is now, as an
    // editor's save leaves it under another number. A link is still refused.
    bool takeSourceAsItIsNow = false;
    // Asks the destination folder (an open descriptor) what it can take; empty =
    // ask its file system. Lets a test stand in for a FAT32 stick.
    std::function<Capacity(int folder)> capacity;
    // Called before each read of the source with the offset read next; lets a
    // test stand in for a source that stalls (a share, a disk spinning up).
    std::function<void(qint64 offset)> beforeSourceRead;
    // Called on the copying thread before each pause while another program
    // holds a file the copy needs (the target, or the source open for
    // writing); lets a test let go of it, change it, or cancel.
    std::function<void()> whileHeld;
    // Look for hidden temporary files a hard stop left in the folder and remove
    // those provably not in use. A caller that already did so may skip it.
    bool removeStaleTemps = true;
};

enum class Status
{
    Copied,
    Failed,
    Cancelled
};

struct Result
{
    Result() = default;
    Result(Status how, CopyReason why, int err = 0, QByteArray path = {})
        : status(how), reason(why), errorCode(err), target(std::move(path))
    {
    }

    Status status = Status::Failed;
    CopyReason reason = CopyReason::Other;
    int errorCode = 0; // errno (or platform error) of the failing step, 0 if none
    QByteArray target; // the path written (or that would have been), once known
    bool ok() const { return status == Status::Copied; }
};

// Copy `source` to `folder`/<file name of source>, replacing what stands there.
// Keeps the source's last-write time (to the nanosecond where the system has it)
// and permission bits without set-user-ID/set-group-ID. A symlink as source is
// copied as the file it points to; a symlink at the target is replaced, never
// written through. Source and target being the same file is a failure.
// Blocking; call it off the UI thread. Polls control.cancel between chunks; a
// call interrupted by a signal while cancel is set ends the copy as Cancelled.
// Writes one line to the tolvane.copy log for each call.
Result copyIntoFolder(const QByteArray &source, const QByteArray &folder, Control &control,
                      const Options &options = {});

// The platform's engine, without the log line.
Result copyIntoFolderQuietly(const QByteArray &source, const QByteArray &folder, Control &control,
                             const Options &options);

} // namespace FileCopy
