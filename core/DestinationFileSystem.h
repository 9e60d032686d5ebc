#pragma once

#include "core/FileCopy.h"

#include <QByteArray>

#include <sys/types.h>

namespace FileCopy {

// What the engine needs to know about the destination's file system.
struct DestinationFileSystem
{
    explicit DestinationFileSystem(int folder);

    // A network or FUSE file system (statfs's f_type): its answers may come
    // from a cache, and a pause may be its server's.
    static bool remoteType(long type);

    // FAT32's one-file limit; other limits show as EFBIG while writing.
    Capacity capacity(int folder) const;

    long type = 0;
    bool native = false;
    bool remote = false;
    bool reflinks = false;
    // Read by Windows (FAT, exFAT, NTFS, SMB): its device names are refused
    // by rule, and a name is at most 255 UTF-16 units.
    bool windowsNames = false;
    long nameMax = 255;  // the longest name in bytes, as the file system says
    QByteArray fuseType; // the FUSE mount's type ("fuse.sshfs", "fuseblk"); empty for others
};

} // namespace FileCopy
