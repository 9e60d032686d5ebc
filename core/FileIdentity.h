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

    bool isKnown() const { return device != 0 || inode != 0; }
    bool sameFile(quint64 otherDevice, quint64 otherInode) const
    {
        return device == otherDevice && inode == otherInode;
    }
};

// The identity of the regular file `path` names (a link is followed);
// false if it names no regular file.
bool regularFileIdentity(const QByteArray &path, FileIdentity *identity);

#ifdef Q_OS_WIN
// The identity of the folder `path` names (a link is followed); false if it
// names none, with the system's error code (ERROR_DIRECTORY: not a folder).
bool folderIdentity(const QByteArray &path, FileIdentity *identity, unsigned long *error);
#endif
