#pragma once

#include "core/FileCopy.h"

#include <sys/types.h>

namespace FileCopy {

// What the engine needs to know about the destination's file system.
struct DestinationFileSystem
{
    explicit DestinationFileSystem(int folder);

    // FAT32's one-file limit; other limits show as EFBIG while writing.
    Capacity capacity(int folder, dev_t device) const;

    long type = 0;
    bool native = false;
    bool remote = false;
    bool reflinks = false;
};

} // namespace FileCopy
