#pragma once

#include <QByteArray>
#include <QtGlobal>

// Which file a path named when it was looked at: the file copied must be the
// file the user dropped, and the folder written the folder the user chose,
// even if someone swaps what stands at the path in between.
struct FileIdentity
{
    quint64 device = 0; // st_dev (Windows: the volume serial)
    quint64 inode = 0;  // st_ino (Windows: the file index)
    // The path itself was a symbolic link, followed to this file: the user
    // dropped the link, and gets what it pointed to then.
    bool viaLink = false;
    // st_uid; -1 where the system has no owner to compare (Windows).
    qint64 owner = -1;
    // The file system keeps a file's number while nothing holds it open. FUSE
    // drivers (sshfs, exfat-fuse, fusefat) number files as they meet them and
    // renumber them once the kernel forgets them; there a file is known by its
    // device, its owner and its kind, and never through a link not dropped.
    bool stableIds = true;

    bool isKnown() const { return device != 0 || inode != 0; }
    bool sameFile(quint64 otherDevice, quint64 otherInode) const
    {
        return device == otherDevice && inode == otherInode;
    }
    // Whether a file found at the path now may stand for this one although its
    // number differs: on the same device, of the same owner, and either on a
    // file system that renumbers or when the user asked for the file as it is
    // now (a retry after an editor saved it anew). The kind and the link rule
    // are the caller's to check.
    bool mayBe(quint64 otherDevice, qint64 otherOwner, bool takeAsItIsNow) const
    {
        return isKnown() && device == otherDevice && owner == otherOwner &&
               (takeAsItIsNow || !stableIds);
    }
};

// The identity of the regular file `path` names (a link is followed);
// false if it names no regular file.
bool regularFileIdentity(const QByteArray &path, FileIdentity *identity);

// The identity of the folder `path` names (a link is followed); false if it
// names none, with the system's error code (errno; on Windows GetLastError(),
// where ERROR_DIRECTORY says it is not a folder).
bool folderIdentity(const QByteArray &path, FileIdentity *identity, unsigned long *error);

// Whether the file system `path` lies on keeps a file's number (see
// FileIdentity::stableIds); true where that cannot be told.
bool fileSystemKeepsIds(const QByteArray &path);
