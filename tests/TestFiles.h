#pragma once

// Small helpers for tests that work on real files in temporary folders.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>

#include <windows.h>
#else
#include <csignal>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TestFiles {

inline QByteArray join(const QByteArray &folder, const QByteArray &name)
{
    return folder + '/' + name;
}

#ifdef Q_OS_WIN
// Raw paths are UTF-8 there, as the program keeps them.
inline QByteArray raw(const QString &path)
{
    return path.toUtf8();
}

inline QString text(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

// The \\?\ form of an absolute path, for names and lengths Qt would not pass on.
inline std::wstring native(const QByteArray &path)
{
    std::wstring name = QDir::toNativeSeparators(QDir::cleanPath(text(path))).toStdWString();
    return name.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + name.substr(2) : L"\\\\?\\" + name;
}

// Writes `content` to the path; a mode without the owner's write bit makes it
// read-only, the one permission Windows has.
inline bool write(const QByteArray &path, const QByteArray &content, int mode = 0644)
{
    // Shared as other programs share: a file being copied can still be written.
    const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = content.isEmpty() || (::WriteFile(file, content.constData(),
                                                      DWORD(content.size()), &written, nullptr) &&
                                          written == DWORD(content.size()));
    ::CloseHandle(file);
    return ok &&
           ((mode & 0200) || ::SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_READONLY));
}

inline QByteArray read(const QByteArray &path)
{
    const HANDLE file = ::CreateFileW(native(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArrayLiteral("<unreadable>");
    QByteArray content;
    char buffer[65536];
    DWORD n = 0;
    bool ok;
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0)
        content.append(buffer, n);
    ::CloseHandle(file);
    return ok ? content : QByteArrayLiteral("<unreadable>");
}

inline bool exists(const QByteArray &path)
{
    return ::GetFileAttributesW(native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Names in a folder, hidden ones included, sorted; a missing folder lists as
// {"<no folder>"}, so it never passes for an empty one.
inline QList<QByteArray> listing(const QByteArray &folder)
{
    WIN32_FIND_DATAW found = {};
    const HANDLE search = ::FindFirstFileW((native(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {QByteArrayLiteral("<no folder>")};
    QList<QByteArray> names;
    do {
        const QByteArray name = QString::fromWCharArray(found.cFileName).toUtf8();
        if (name != "." && name != "..")
            names.append(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Read-only files included.
inline void removeTree(const QByteArray &folder)
{
    WIN32_FIND_DATAW found = {};
    const std::wstring base = native(folder);
    const HANDLE search = ::FindFirstFileW((base + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = base + L'\\' + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                removeTree(folder + '/' + QString::fromStdWString(name).toUtf8());
            else if (!::DeleteFileW(path.c_str()))
                ::RemoveDirectoryW(path.c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(base.c_str());
}
inline bool makeFolder(const QByteArray &path)
{
    return ::CreateDirectoryW(native(path).c_str(), nullptr);
}

inline bool removeFile(const QByteArray &path)
{
    ::SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(native(path).c_str());
}

inline bool renamePath(const QByteArray &from, const QByteArray &to)
{
    return ::MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

inline bool hardLink(const QByteArray &existing, const QByteArray &link)
{
    return ::CreateHardLinkW(native(link).c_str(), native(existing).c_str(), nullptr);
}

// Puts another file or folder at `at`: the one at `other`, moved there
// (making a link needs a privilege users lack).
inline bool standIn(const QByteArray &other, const QByteArray &at)
{
    return renamePath(other, at);
}
#else
inline QByteArray raw(const QString &path)
{
    return QFile::encodeName(path);
}

// Writes `content` to the raw path with exactly `mode` (no umask); returns
// false on any error.
inline bool write(const QByteArray &path, const QByteArray &content, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    // After the data, so no write can clear a setuid bit.
    const bool modeSet = ::fchmod(fd, mode) == 0;
    return ::close(fd) == 0 && modeSet;
}

inline QByteArray read(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArrayLiteral("<unreadable>");
    QByteArray content;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    return n < 0 ? QByteArrayLiteral("<unreadable>") : content;
}

inline bool exists(const QByteArray &path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0;
}

// Names in a folder (raw bytes: QDir would mangle names that are not UTF-8),
// sorted, without . and ..; a missing folder lists as {"<no folder>"}, so it
// never passes for an empty one.
inline QList<QByteArray> listing(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return {QByteArrayLiteral("<no folder>")};
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// QTemporaryDir cannot remove names that are not UTF-8; std::filesystem can.
inline void removeTree(const QByteArray &folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder.toStdString()), ignored);
}

inline bool makeFolder(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0755) == 0;
}

inline bool removeFile(const QByteArray &path)
{
    return ::unlink(path.constData()) == 0;
}

inline bool renamePath(const QByteArray &from, const QByteArray &to)
{
    return ::rename(from.constData(), to.constData()) == 0;
}

inline bool hardLink(const QByteArray &existing, const QByteArray &link)
{
    return ::link(existing.constData(), link.constData()) == 0;
}

// Puts another file or folder at `at`: a link to the one at `other`.
inline bool standIn(const QByteArray &other, const QByteArray &at)
{
    return ::symlink(other.constData(), at.constData()) == 0;
}

#endif

// A temporary folder addressed by raw paths, removed whatever names it holds.
class Sandbox
{
public:
    Sandbox() { m_dir.setAutoRemove(false); }
    ~Sandbox() { removeTree(root()); }
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QByteArray root() const { return raw(m_dir.path()); }
    QByteArray path(const QByteArray &relative) const { return join(root(), relative); }

private:
    QTemporaryDir m_dir;
};

// Content that differs at every offset, so a truncated or shifted copy shows.
inline QByteArray pattern(qsizetype size, char seed = 0)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + (i >> 9) + seed) & 0xff);
    return data;
}

#ifndef Q_OS_WIN
// While alive, writes past `bytes` fail with EFBIG instead of killing the
// process: the way to make a copy fail when running as root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        m_handlerSaved = ::sigaction(SIGXFSZ, &ignore, &m_oldAction) == 0;
        m_limitSaved = ::getrlimit(RLIMIT_FSIZE, &m_oldLimit) == 0;
        rlimit limit = m_oldLimit;
        limit.rlim_cur = bytes;
        m_active = m_handlerSaved && m_limitSaved && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_limitSaved)
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        if (m_handlerSaved)
            ::sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return m_active; }

private:
    struct sigaction m_oldAction
    {
    };
    rlimit m_oldLimit{};
    bool m_handlerSaved = false;
    bool m_limitSaved = false;
    bool m_active = false;
};
#endif

} // namespace TestFiles
