#pragma once

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace FileCopy {

// Owns one POSIX file descriptor.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    // Closes without checking: the source and the folder need no check, and the
    // copy's output reaches here only on failure paths (close() checks it otherwise).
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // The descriptor is gone even on EINTR, and the data was synced before.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

} // namespace FileCopy
