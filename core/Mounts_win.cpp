#include "core/Mounts.h"

#include <QMutexLocker>

// A path's mount is its drive ("C:") or its share ("\\server\share"), read
// from the path: there is no table to read.
struct MountTable::Data
{
};

struct MountTable::Watch
{
};

MountTable::MountTable() : m_watch(std::make_unique<Watch>()) {}

MountTable::~MountTable() = default;

MountTable::Snapshot MountTable::snapshot()
{
    QMutexLocker lock(&m_mutex);
    if (!m_data) {
        m_data = std::make_shared<const Data>();
        ++m_readings;
    }
    Snapshot snapshot;
    snapshot.d = m_data;
    return snapshot;
}

int MountTable::readings() const
{
    QMutexLocker lock(&m_mutex);
    return m_readings;
}

QByteArray MountTable::keyOfDevice(quint64)
{
    // A volume serial names no drive or share without asking the system.
    return {};
}

QByteArray MountTable::lexicalAbsolute(const QByteArray &path)
{
    QByteArray full = path;
    full.replace('/', '\\');
    return full;
}

QByteArray MountTable::Snapshot::keyOf(const QByteArray &path) const
{
    const QByteArray full = lexicalAbsolute(path);
    if (full.startsWith("\\\\")) {
        const QList<QByteArray> parts = full.mid(2).split('\\');
        return "\\\\" + parts.value(0) + '\\' + parts.value(1);
    }
    return full.left(2).toUpper();
}

QList<QByteArray> MountTable::Snapshot::keysOf(const QList<QByteArray> &paths) const
{
    QList<QByteArray> keys;
    keys.reserve(paths.size());
    for (const QByteArray &path : paths)
        keys.append(keyOf(path));
    return keys;
}

QByteArray MountTable::Snapshot::pointKey(const QByteArray &) const
{
    return {};
}

bool MountTable::Snapshot::leadsToMount(const QByteArray &) const
{
    return false;
}

// Not followed here: the path's own drive or share answers for it.
PathWalk PathWalk::of(const QByteArray &path, const MountTable::Snapshot &table)
{
    PathWalk walk;
    walk.prefix = path;
    walk.mount = table.keyOf(path);
    return walk;
}

PathWalk PathWalk::child(const QByteArray &name) const
{
    PathWalk walk = *this;
    walk.prefix += '\\' + name;
    return walk;
}

PathWalk::End PathWalk::walkOn(const QByteArray &, const MountTable::Snapshot &)
{
    return End::Resolved;
}
