#pragma once

#include <QByteArray>

namespace SourceProbe {

// Reads one byte of `path` at `offset`, where a stalled copy reads next, so
// the answer comes from the file system and not from a cache. Blocking; run
// on a worker. True when the byte could be read; any answer shows that the
// source still answers.
bool reads(const QByteArray &path, qint64 offset);

} // namespace SourceProbe
