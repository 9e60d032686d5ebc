#pragma once

// Windows only: the path form and handle every Win32 file call here uses.

#include <QByteArray>

#include <string>

#include <windows.h>

namespace WinFiles {

// An owned file handle, closed when it goes.
class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (valid())
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// The \\?\ form of a UTF-8 path: absolute, backslashes, . and .. resolved (the
// prefix turns the system's own clean-up off, so no name is rewritten and no
// path is cut at MAX_PATH).
std::wstring extendedPath(const QByteArray &path);
// The name as a user would read it, for results and log lines.
QByteArray plainPath(const std::wstring &extended);
QByteArray utf8(const std::wstring &text);

// Opens `path` for its attributes only, sharing everything; with `noFollow` a
// link (any reparse point) is opened itself.
HANDLE openForAttributes(const std::wstring &path, bool noFollow);
// The 64-bit file index: with the volume serial, which file a handle is.
inline quint64 fileIndex(const BY_HANDLE_FILE_INFORMATION &info)
{
    return (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

} // namespace WinFiles
