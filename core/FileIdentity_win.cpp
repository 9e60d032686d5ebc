/*
 * Reads a path's identity on Windows: both public lookups share one routine that opens the name
 * without following it, reopens it following the link if it is a symbolic link or junction, checks
 * that it is a folder or a disk file, then takes the volume serial and file index from that
 * handle. The owner stays -1 and stableIds stays true, as the reset leaves them, and
 * fileSystemKeepsIds always answers true here.
 */
#include "core/FileIdentity.h"

#include "core/WinFiles.h"

#include <windows.h>

using WinFiles::Handle;

namespace {

// A symbolic link or a junction; other reparse points (cloud placeholders,
// deduplicated files) are the file itself.
bool isNameLink(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    // A failed query counts as no link, so the handle already open is the one identified.
    return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
            tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

bool identify(const QByteArray &path, bool wantFolder, FileIdentity *identity, unsigned long *error)
{
    *identity = {};
    // Cleared first so that a success never leaves an older code behind in the caller's variable.
    if (error)
        *error = 0;
    const auto failed = [error](DWORD code) {
        if (error)
            *error = code;
        return false;
    };
    if (path.isEmpty() || path.contains('\0'))
        return failed(ERROR_INVALID_NAME);
    const std::wstring wide = WinFiles::extendedPath(path);
    Handle handle(WinFiles::openForAttributes(wide, true));
    if (!handle.valid())
        return failed(::GetLastError());
    if (isNameLink(handle.get())) {
        identity->viaLink = true;
        handle.reset(WinFiles::openForAttributes(wide, false));
        if (!handle.valid())
            return failed(::GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(handle.get(), &info))
        return failed(::GetLastError());
    const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // A folder passed as a file, or a file passed as a folder, fails here, and so does any
    // non-disk object such as a pipe or device, even when it is not a folder.
    if (folder != wantFolder || (!folder && ::GetFileType(handle.get()) != FILE_TYPE_DISK))
        return failed(folder ? ERROR_DIRECTORY : ERROR_BAD_FILE_TYPE);
    // The volume serial and the file index together tell files apart across volumes, as st_dev and
    // st_ino do on POSIX.
    identity->device = info.dwVolumeSerialNumber;
    identity->inode = WinFiles::fileIndex(info);
    return true;
}

} // namespace

bool regularFileIdentity(const QByteArray &path, FileIdentity *identity)
{
    return identify(path, false, identity, nullptr);
}

bool folderIdentity(const QByteArray &path, FileIdentity *identity, unsigned long *error)
{
    return identify(path, true, identity, error);
}

bool fileSystemKeepsIds(const QByteArray &)
{
    return true; // NTFS, FAT and shares keep a file's index while it exists
}
