#include "core/SourceProbe.h"

#include "core/RawPath.h"

#ifdef Q_OS_WIN
#include <QFile>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace SourceProbe {

bool reads(const QByteArray &path, qint64 offset)
{
#ifdef Q_OS_WIN
    QFile file(RawPath::toUser(path));
    char byte = 0;
    return file.open(QIODevice::ReadOnly) && file.seek(offset) && file.read(&byte, 1) >= 0;
#else
    // Non-blocking: a FIFO swapped in for the file must not hold the look.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char byte = 0;
    const bool read = ::pread(fd, &byte, 1, off_t(offset)) >= 0;
    ::close(fd);
    return read;
#endif
}

} // namespace SourceProbe
