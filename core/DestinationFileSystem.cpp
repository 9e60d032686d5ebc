#include "core/DestinationFileSystem.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#ifdef __linux__
#include <sys/sysmacros.h>
#endif

namespace FileCopy {
namespace {

constexpr qint64 kFat32MaxFile = (qint64{1} << 32) - 1;

// statfs magic numbers (linux/magic.h; not every one is in older headers).
constexpr long kExt4 = 0xEF53, kBtrfs = 0x9123683E, kXfs = 0x58465342, kTmpfs = 0x01021994,
               kF2fs = 0xF2F52010, kZfs = 0x2FC12FC1, kBcachefs = 0xCA451A4E, kRamfs = 0x858458F6,
               kMsdos = 0x4D44, kFuse = 0x65735546, kNfs = 0x6969, kSmb = 0x517B,
               kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kV9fs = 0x01021997, kCeph = 0x00C36400,
               kAfs = 0x5346414F, kCoda = 0x73757245, kExfat = 0x2011BAB0, kNtfs3 = 0x7366746E,
               kNtfs = 0x5346544E;

// The mount's type as /proc/self/mountinfo names it ("fuse.sshfs", "fuseblk").
QByteArray mountType(dev_t device)
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted =
        QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    // /proc files claim to be empty, so atEnd() holds from the start: read to the end.
    const QList<QByteArray> lines = info.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(2) != wanted)
            continue;
        const qsizetype dash = fields.indexOf(QByteArrayLiteral("-"));
        return dash >= 0 && dash + 1 < fields.size() ? fields.at(dash + 1) : QByteArray();
    }
    return {};
}

} // namespace

bool DestinationFileSystem::remoteType(long type)
{
    return type == kFuse || type == kNfs || type == kSmb || type == kCifs || type == kSmb2 ||
           type == kV9fs || type == kCeph || type == kAfs || type == kCoda;
}

DestinationFileSystem::DestinationFileSystem(int folder)
{
    struct statfs fs = {};
    if (::fstatfs(folder, &fs) != 0)
        return;
    type = long(fs.f_type);
    // These store any bytes but '/' and NUL as a name, and keep holes.
    native = type == kExt4 || type == kBtrfs || type == kXfs || type == kTmpfs || type == kF2fs ||
             type == kZfs || type == kBcachefs || type == kRamfs;
    remote = remoteType(type);
    reflinks = type == kBtrfs || type == kXfs;
    if (fs.f_namelen > 0)
        nameMax = long(fs.f_namelen);
    windowsNames = type == kMsdos || type == kExfat || type == kNtfs3 || type == kNtfs ||
                   type == kSmb || type == kCifs || type == kSmb2;
    struct stat st = {};
    if (type == kFuse && ::fstat(folder, &st) == 0) {
        fuseType = mountType(st.st_dev);
        // Block-device FUSE drivers are exfat-fuse and ntfs-3g; ntfs-3g on an
        // image file shows as plain "fuse", but answers for NTFS attributes.
        windowsNames =
            fuseType == "fuseblk" || fuseType.contains("fat") || fuseType.contains("ntfs") ||
            (fuseType == "fuse" && ::fgetxattr(folder, "system.ntfs_attrib_be", nullptr, 0) >= 0);
    }
}

Capacity DestinationFileSystem::capacity(int folder) const
{
    Capacity capacity;
    if (type == kMsdos || (fuseType.contains("fat") && !fuseType.contains("exfat")))
        capacity.maxFileSize = kFat32MaxFile;
    struct statvfs vfs = {};
    // Some FUSE drivers (fusefat) report no blocks at all: unknown, not full.
    if (::fstatvfs(folder, &vfs) == 0 && vfs.f_blocks > 0)
        capacity.freeBytes = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    return capacity;
}

} // namespace FileCopy
