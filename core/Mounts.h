#pragma once

#include "core/FileIdentity.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <memory>
#include <optional>

// The system's mounts, to tell which file system a path lies on without
// asking that file system (a share that stopped answering would hold the
// caller). A mount is named by a key: its device, "major:minor" as the
// kernel numbers it (Windows: the drive "C:" or the share "\\server\share").
// Read once, and again only when the system says the table has changed.
class MountTable
{
public:
    struct Data;

    // One reading of the table; lookups on it take no lock.
    class Snapshot
    {
    public:
        // The key of the mount `path` lies on, from its spelling alone (links
        // are not followed). Costs about the depth of the path.
        QByteArray keyOf(const QByteArray &path) const;
        // The same for each of `paths`; paths in one folder cost one lookup.
        QList<QByteArray> keysOf(const QList<QByteArray> &paths) const;
        // The key of the mount whose point is `path` (absolute, clean), or empty.
        QByteArray pointKey(const QByteArray &path) const;
        // Whether `path` (absolute, clean) is a mount point or a folder that
        // leads to one: a folder, known without asking its file system.
        bool leadsToMount(const QByteArray &path) const;

    private:
        friend class MountTable;
        std::shared_ptr<const Data> d;
    };

    MountTable();
    ~MountTable();
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;

    // The table as it is now. Thread-safe.
    Snapshot snapshot();
    // How many times the table has been read (tests, benchmarks).
    int readings() const;

    // The key of the mount whose files carry `device` (st_dev); empty where
    // a device does not name a mount (Windows: a volume serial).
    static QByteArray keyOfDevice(quint64 device);
    // `path` made absolute and cleaned of ".", ".." and doubled separators,
    // by its spelling alone.
    static QByteArray lexicalAbsolute(const QByteArray &path);

private:
    struct Watch; // how the system tells a change
    mutable QMutex m_mutex;
    std::shared_ptr<const Data> m_data;
    std::unique_ptr<Watch> m_watch;
    int m_readings = 0;
};

// One path followed to where it really lies, component by component: links
// are read, and a component the table knows as a mount point (or a folder on
// the way to one) is not asked at all. A walk stops before a call that would
// touch another mount than the one it is charged to, and can go on from
// there, charged to that mount.
struct PathWalk
{
    enum class End : quint8
    {
        Resolved,    // every component followed; `mount` holds the file
        KnownFolder, // a folder known from the table (a mount point...), not asked
        OtherMount,  // the next call is on `mount`: go on from there
        Unknown      // a component is missing, not a folder, loops...: ask the path itself
    };
    // The walk of a dropped path, from its first component.
    static PathWalk of(const QByteArray &path, const MountTable::Snapshot &table);
    // Walks on, asking only the file system of `charged`.
    End walkOn(const QByteArray &charged, const MountTable::Snapshot &table);
    // The walk of `name` inside the folder this walk resolved.
    PathWalk child(const QByteArray &name) const;

    QByteArray prefix;           // resolved so far: absolute, no links in it
    QByteArray mount;            // the key of the mount `prefix` lies on
    QList<QByteArray> remaining; // components still to follow, the next one last
    int links = 0;               // links followed, against a loop
    // The path's last component was a link: the user dropped a link.
    bool lastWasLink = false;
    // Where a walk resolved to a regular file, what its last call found
    // there, so that the file need not be asked again (`stableIds` is the
    // caller's to fill). Not set on systems whose walk asks nothing.
    std::optional<FileIdentity> regularFile;
};
