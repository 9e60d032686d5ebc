#include "core/WinFiles.h"

#include <QDir>
#include <QString>

namespace WinFiles {

QByteArray utf8(const std::wstring &text)
{
    return QString::fromStdWString(text).toUtf8();
}

std::wstring extendedPath(const QByteArray &path)
{
    const QString text = QString::fromUtf8(path);
    if (text.startsWith(QLatin1String("\\\\?\\")) || text.startsWith(QLatin1String("\\\\.\\")))
        return text.toStdWString();
    // Qt resolves . and .. by name; the system's own clean-up
    // (GetFullPathNameW) would also drop a trailing dot or space, and so name
    // another file ("a.txt." would become "a.txt").
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(text));
    const bool drive = clean.size() >= 3 && clean.at(0).isLetter() &&
                       clean.at(1) == QLatin1Char(':') && clean.at(2) == QLatin1Char('/');
    if (drive)
        return L"\\\\?\\" + QDir::toNativeSeparators(clean).toStdWString();
    if (clean.startsWith(QLatin1String("//"))) // //server/share/x
        return L"\\\\?\\UNC\\" + QDir::toNativeSeparators(clean.mid(2)).toStdWString();
    // Relative, or without a drive: against the current folder, as the system would.
    const std::wstring in = QDir::toNativeSeparators(clean).toStdWString();
    const DWORD needed = ::GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return in;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(in.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return in;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

QByteArray plainPath(const std::wstring &extended)
{
    if (extended.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return utf8(L"\\\\" + extended.substr(8));
    if (extended.rfind(L"\\\\?\\", 0) == 0)
        return utf8(extended.substr(4));
    return utf8(extended);
}

HANDLE openForAttributes(const std::wstring &path, bool noFollow)
{
    // Backup semantics: folders open too.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? DWORD(FILE_FLAG_OPEN_REPARSE_POINT) : 0);
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

} // namespace WinFiles
