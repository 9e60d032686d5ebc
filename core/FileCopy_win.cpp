#include "core/FileCopy.h"

#include "core/HoldWait.h"
#include "core/Log.h"
#include "core/RawPath.h"
#include "core/WinFiles.h"
#include "core/WindowsNames.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>

#include <string>
#include <utility>

#include <windows.h>

// Paths arrive as UTF-8 bytes; every call below takes the \\?\ form, so no
// path is cut at MAX_PATH and no name is rewritten by the system (a trailing
// dot or space would otherwise be dropped silently).
namespace FileCopy {
namespace {

using WinFiles::extendedPath;
using WinFiles::Handle;
using WinFiles::plainPath;
using WinFiles::utf8;

// The largest read; a read's size follows the rate, so a thin link (a VPN to a
// share) still shows progress several times a second.
constexpr DWORD kChunk = DWORD{1} << 20;
constexpr DWORD kMinChunk = DWORD{16} << 10;
constexpr DWORD kFirstChunk = DWORD{64} << 10;
constexpr int kNameAttempts = 100;
constexpr qint64 kFat32MaxFile = (qint64{1} << 32) - 1;
constexpr int kMaxComponent = 255; // UTF-16 units in one name (NTFS, exFAT, FAT32)
constexpr qsizetype kMaxPath = 32767;
const wchar_t kTempPrefix[] = L".tolvane-";
constexpr DWORD kDiskQuotaExceeded =
    1295; // ERROR_DISK_QUOTA_EXCEEDED, missing from MinGW's headers

std::wstring childPath(const std::wstring &folder, const std::wstring &name)
{
    return folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

enum class NameVerdict
{
    Fine,
    Reserved,
    Refused,
    TooLong
};

// Names Windows refuses, or would store as another name: device names (with
// or without an extension), characters no file name may hold, and a trailing
// dot or space.
NameVerdict checkName(const std::wstring &name)
{
    if (name.empty() || name == L"." || name == L"..")
        return NameVerdict::Refused;
    if (name.size() > size_t(kMaxComponent))
        return NameVerdict::TooLong;
    for (wchar_t c : name) {
        if (c < 0x20 || wcschr(L"<>:\"/\\|?*", c))
            return NameVerdict::Refused;
    }
    if (name.back() == L'.' || name.back() == L' ')
        return NameVerdict::Refused;
    if (WindowsNames::isReserved(utf8(name)))
        return NameVerdict::Reserved;
    return NameVerdict::Fine;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

qint64 fileSize(const BY_HANDLE_FILE_INFORMATION &info)
{
    return qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

// What a writer changes, read through the handle: the size as the file system
// has it now (the folder's listing lags), the last-write and change times, and
// whether it is being deleted (a download cancelled).
struct Snapshot
{
    qint64 size = -1;
    qint64 written = 0;
    qint64 changed = 0;
    bool deleting = false;

    bool operator==(const Snapshot &) const = default;
};

bool snapshot(HANDLE file, Snapshot *out)
{
    FILE_BASIC_INFO basic = {};
    FILE_STANDARD_INFO standard = {};
    if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return false;
    out->size = standard.EndOfFile.QuadPart;
    out->written = basic.LastWriteTime.QuadPart;
    out->changed = basic.ChangeTime.QuadPart;
    out->deleting = standard.DeletePending;
    return true;
}

// Errors of calls on the network or on a device that went away.
bool lostConnection(DWORD err)
{
    switch (err) {
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NET_RESP:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_BAD_NETPATH:
    case ERROR_SEM_TIMEOUT:
    case ERROR_CONNECTION_ABORTED:
    case ERROR_VC_DISCONNECTED:
    case ERROR_DEV_NOT_EXIST:
        return true;
    default:
        return false;
    }
}

class Copier
{
public:
    Copier(const QByteArray &source, const QByteArray &folder, Control &control,
           const Options &options)
        : m_control(control), m_options(options), m_source(extendedPath(source)),
          m_folder(extendedPath(folder))
    {
        const size_t cut = m_source.find_last_of(L'\\');
        m_name = cut == std::wstring::npos ? m_source : m_source.substr(cut + 1);
        m_target = childPath(m_folder, m_name);
    }
    ~Copier() { discardTemp(); }
    Copier(const Copier &) = delete;
    Copier &operator=(const Copier &) = delete;

    Result run()
    {
        m_control.bytesDone = 0;
        m_control.bytesTotal = -1;
        // A name Windows refuses is refused first, whatever else is wrong.
        if (checkTargetName() && openSource() && sourceNotBeingWritten() && openFolder() &&
            checkTarget() && checkRoom() && createTemp() && copyData() && sourceUnchanged() &&
            finishFile() && folderUnchanged() && putInPlace())
            m_result = {Status::Copied, CopyReason::None, 0};
        at(Side::None);
        return m_result; // the caller names the target as the folder was spelled
    }

private:
    bool openSource();
    bool sourceNotBeingWritten();
    bool openFolder();
    bool folderIsConfirmed(const BY_HANDLE_FILE_INFORMATION &info);
    bool folderUnchanged();
    bool checkTargetName();
    bool checkTarget();
    bool checkRoom();
    bool createTemp();
    void removeStaleTemps();
    bool copyData();
    bool sourceUnchanged();
    bool finishFile();
    bool putInPlace();
    bool replaceTarget(DWORD *err);
    void discardTemp();
    bool sourceChanged(const char *how);

    bool fail(CopyReason reason, DWORD err = 0);
    bool sourceError(DWORD err);
    bool destinationError(DWORD err);
    bool cancelled() { return fail(CopyReason::Cancelled); }
    // The side the next calls wait on; each change is a step the watcher sees.
    void at(Side side)
    {
        m_control.side = side;
        ++m_control.steps;
    }

    Control &m_control;
    const Options &m_options;
    std::wstring m_source;
    std::wstring m_folder;
    std::wstring m_name;
    std::wstring m_target;
    std::wstring m_tempPath;

    Handle m_in;
    BY_HANDLE_FILE_INFORMATION m_sourceInfo = {};
    Snapshot m_sourceState;
    Handle m_folderHandle;
    BY_HANDLE_FILE_INFORMATION m_folderInfo = {};
    Handle m_out;
    bool m_deleteOnClose = false; // the temporary file goes when its handle closes
    DWORD m_targetAttributes = INVALID_FILE_ATTRIBUTES;
    Result m_result;
};

bool Copier::fail(CopyReason reason, DWORD err)
{
    // A call broken by CancelSynchronousIo, or anything failing after a cancel, was the cancel.
    if (m_control.cancel || reason == CopyReason::Cancelled || err == ERROR_OPERATION_ABORTED)
        m_result = {Status::Cancelled, CopyReason::Cancelled, 0};
    else
        m_result = {Status::Failed, reason, int(err)};
    return false;
}

bool Copier::sourceError(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return fail(CopyReason::SourceMissing, err);
    case ERROR_ACCESS_DENIED:
        return fail(CopyReason::SourceUnreadable, err);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return fail(CopyReason::SourceInUse, err);
    case ERROR_CANT_RESOLVE_FILENAME:
        return fail(CopyReason::SourceLoop, err);
    case ERROR_FILENAME_EXCED_RANGE:
        return fail(CopyReason::PathTooLong, err);
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
        return fail(CopyReason::SourceReadError, err);
    default:
        return fail(lostConnection(err) ? CopyReason::ConnectionLost : CopyReason::Other, err);
    }
}

bool Copier::destinationError(DWORD err)
{
    switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
        return fail(CopyReason::DestinationFull, err);
    case ERROR_FILE_TOO_LARGE:
        return fail(CopyReason::FileTooLarge, err);
    case ERROR_WRITE_PROTECT:
        return fail(CopyReason::DestinationReadOnly, err);
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return fail(CopyReason::DestinationDenied, err);
    case ERROR_FILENAME_EXCED_RANGE:
        return fail(CopyReason::PathTooLong, err);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return fail(CopyReason::DestinationMissing, err);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return fail(CopyReason::NameRefused, err);
    case ERROR_NOT_READY:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
        return fail(CopyReason::DestinationUnavailable, err);
    case ERROR_WRITE_FAULT:
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
        return fail(CopyReason::WriteError, err);
    default:
        return fail(lostConnection(err) ? CopyReason::ConnectionLost : CopyReason::Other, err);
    }
}

bool Copier::openSource()
{
    at(Side::Source);
    if (m_source.size() > size_t(kMaxPath))
        return fail(CopyReason::PathTooLong, ERROR_FILENAME_EXCED_RANGE);
    const DWORD attributes = ::GetFileAttributesW(m_source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return sourceError(::GetLastError());
    // A link is followed below; a folder (or a link to one) is no file to copy.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return fail(CopyReason::SourceNotRegular);
    // Others may read and write while this reads: a change shows in the check after
    // the copy. A program that holds the file without sharing reading shows here.
    m_in.reset(::CreateFileW(m_source.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!m_in.valid())
        return sourceError(::GetLastError());
    if (::GetFileType(m_in.get()) != FILE_TYPE_DISK)
        return fail(CopyReason::SourceNotRegular);
    if (!::GetFileInformationByHandle(m_in.get(), &m_sourceInfo))
        return sourceError(::GetLastError());
    if (m_sourceInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return fail(CopyReason::SourceNotRegular);
    if (!snapshot(m_in.get(), &m_sourceState))
        return sourceError(::GetLastError());
    // The file copied is the file the user dropped: another one at its path
    // since (a link put in its place included) is not copied.
    // A retry takes the file now at the path (an editor's save), but no link
    // put there: a dropped file that was no link must not be one now.
    const FileIdentity &dropped = m_options.source;
    if (dropped.isKnown() &&
        !dropped.sameFile(m_sourceInfo.dwVolumeSerialNumber, WinFiles::fileIndex(m_sourceInfo)) &&
        (!dropped.mayBe(m_sourceInfo.dwVolumeSerialNumber, -1, m_options.takeSourceAsItIsNow) ||
         (!dropped.viaLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))))
        return fail(CopyReason::SourceReplaced);
    return true;
}

// A program holding the source open for writing may be writing it still (a
// download, a recording): a copy could catch half of it, with no change seen
// while it is read. Such a source is watched a moment: a change fails it as
// changed, a writer that lets go leaves it to be copied, one that keeps it
// quietly (an open document) fails it as in use; a retry once it is closed
// copies it whole. Readers (a viewer, a scanner) are no writers.
bool Copier::sourceNotBeingWritten()
{
    HoldWait wait(m_control, m_options, Side::Source);
    for (;;) {
        at(Side::Source);
        // Shares no writing: fails while anyone has the file open for writing.
        const Handle alone(
            ::ReOpenFile(m_in.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0));
        const DWORD err = alone.valid() ? ERROR_SUCCESS : ::GetLastError();
        Snapshot now;
        if (!snapshot(m_in.get(), &now))
            return sourceError(::GetLastError());
        if (now != m_sourceState)
            return sourceChanged("was being written when its copy began");
        // Anything else (a system that cannot reopen) leaves the checks after the copy.
        if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION)
            return true;
        if (!wait.pause()) {
            if (m_control.cancel)
                return cancelled();
            qCWarning(lcCopy).noquote() << "not copied:" << QString::fromUtf8(plainPath(m_source))
                                        << "is held open for writing by another program";
            return fail(CopyReason::SourceInUse, err);
        }
    }
}

bool Copier::sourceChanged(const char *how)
{
    qCWarning(lcCopy).noquote() << QString::fromUtf8(plainPath(m_source)) << how;
    return fail(CopyReason::SourceChanged);
}

bool Copier::openFolder()
{
    at(Side::Destination);
    if (m_target.size() > size_t(kMaxPath))
        return fail(CopyReason::PathTooLong, ERROR_FILENAME_EXCED_RANGE);
    const DWORD attributes = ::GetFileAttributesW(m_folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        return err == ERROR_DIRECTORY ? fail(CopyReason::DestinationNotFolder, err)
                                      : destinationError(err);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(CopyReason::DestinationNotFolder);
    // Held until the copy is in place, without sharing deletion: the folder
    // cannot be renamed or removed, so the path keeps naming it. Someone else
    // holding it for deletion already leaves only the checks.
    for (const DWORD share : {DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE),
                              DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
        m_folderHandle.reset(::CreateFileW(m_folder.c_str(), FILE_READ_ATTRIBUTES, share, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (m_folderHandle.valid() || ::GetLastError() != ERROR_SHARING_VIOLATION)
            break;
    }
    if (!m_folderHandle.valid() ||
        !::GetFileInformationByHandle(m_folderHandle.get(), &m_folderInfo))
        return destinationError(::GetLastError());
    return folderIsConfirmed(m_folderInfo);
}

// The folder the user confirmed: on the same volume (a drive letter or share
// now naming another disk gets nothing) and, where known, the same folder.
bool Copier::folderIsConfirmed(const BY_HANDLE_FILE_INFORMATION &info)
{
    if (m_options.expectedDevice == 0)
        return true;
    if (quint64(info.dwVolumeSerialNumber) != m_options.expectedDevice)
        return fail(CopyReason::DestinationUnavailable);
    if (m_options.expectedInode != 0 && WinFiles::fileIndex(info) != m_options.expectedInode)
        return fail(CopyReason::DestinationReplaced);
    return true;
}

// Just before the rename, the path is asked again: where the folder could not
// be held, another folder may stand there by now.
bool Copier::folderUnchanged()
{
    const Handle now(WinFiles::openForAttributes(m_folder, false));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!now.valid() || !::GetFileInformationByHandle(now.get(), &info))
        return destinationError(::GetLastError());
    if (info.dwVolumeSerialNumber != m_folderInfo.dwVolumeSerialNumber ||
        WinFiles::fileIndex(info) != WinFiles::fileIndex(m_folderInfo))
        return fail(m_options.expectedDevice != 0 &&
                            quint64(info.dwVolumeSerialNumber) != m_options.expectedDevice
                        ? CopyReason::DestinationUnavailable
                        : CopyReason::DestinationReplaced);
    return true;
}

bool Copier::checkTargetName()
{
    switch (checkName(m_name)) {
    case NameVerdict::Reserved:
        return fail(CopyReason::NameReserved, ERROR_INVALID_NAME);
    case NameVerdict::Refused:
        return fail(CopyReason::NameRefused, ERROR_INVALID_NAME);
    case NameVerdict::TooLong:
        return fail(CopyReason::NameTooLong, ERROR_FILENAME_EXCED_RANGE);
    case NameVerdict::Fine:
        break;
    }
    return true;
}

bool Copier::checkTarget()
{
    m_targetAttributes = ::GetFileAttributesW(m_target.c_str());
    if (m_targetAttributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND || destinationError(err);
    }
    // A link at the target is replaced, never followed: only the file it names
    // being the source itself stops the copy.
    const bool link = m_targetAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if ((m_targetAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
        return fail(CopyReason::TargetIsFolder);
    for (const DWORD flags : {DWORD(FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS),
                              DWORD(FILE_FLAG_BACKUP_SEMANTICS)}) {
        const Handle target(::CreateFileW(m_target.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, flags, nullptr));
        BY_HANDLE_FILE_INFORMATION info = {};
        if (target.valid() && ::GetFileInformationByHandle(target.get(), &info) &&
            sameFile(info, m_sourceInfo))
            return fail(CopyReason::SameFile);
        if (target.valid() && !link && ::GetFileType(target.get()) != FILE_TYPE_DISK)
            return fail(CopyReason::TargetNotReplaceable);
        if (!link)
            break;
    }
    return true;
}

bool Copier::checkRoom()
{
    Capacity capacity;
    if (m_options.capacity) {
        capacity = m_options.capacity(-1);
    } else {
        ULARGE_INTEGER available = {};
        if (::GetDiskFreeSpaceExW(m_folder.c_str(), &available, nullptr, nullptr))
            capacity.freeBytes = qint64(qMin<quint64>(available.QuadPart, quint64(LLONG_MAX)));
        wchar_t type[MAX_PATH + 1] = {};
        wchar_t root[MAX_PATH + 1] = {};
        if (::GetVolumePathNameW(m_folder.c_str(), root, MAX_PATH) &&
            ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, type, MAX_PATH) &&
            (std::wstring(type) == L"FAT32" || std::wstring(type) == L"FAT"))
            capacity.maxFileSize = kFat32MaxFile;
    }
    const qint64 size = fileSize(m_sourceInfo);
    if (capacity.maxFileSize >= 0 && size > capacity.maxFileSize)
        return fail(CopyReason::FileTooLarge, ERROR_FILE_TOO_LARGE);
    if (capacity.freeBytes >= 0 && size > capacity.freeBytes)
        return fail(CopyReason::DestinationFull, ERROR_DISK_FULL);
    return true;
}

bool Copier::createTemp()
{
    if (m_options.removeStaleTemps)
        removeStaleTemps();
    static constexpr wchar_t kChars[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    DWORD err = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < kNameAttempts && err == ERROR_FILE_EXISTS; ++attempt) {
        std::wstring name = kTempPrefix;
        for (int i = 0; i < 6; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(std::size(kChars)) - 1)];
        const std::wstring path = childPath(m_folder, name);
        // Shared for deleting only, so that the rename can go on while it is open;
        // anyone else opening it (a stale-file sweep) finds it in use.
        m_out.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (m_out.valid()) {
            m_tempPath = path;
            break;
        }
        err = ::GetLastError();
    }
    if (!m_out.valid())
        return destinationError(err);
    // Marked for deletion until it is finished, so a process that dies leaves
    // nothing behind: the closing handle removes it.
    if (m_options.anonymousTemp) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        m_deleteOnClose = ::SetFileInformationByHandle(m_out.get(), FileDispositionInfo,
                                                       &disposition, sizeof disposition);
    }
    return true;
}

// A temporary file nobody holds open was left by a hard stop (a named one, or
// one on a file system that keeps no delete mark).
void Copier::removeStaleTemps()
{
    WIN32_FIND_DATAW found = {};
    const std::wstring pattern = childPath(m_folder, std::wstring(kTempPrefix) + L'*');
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::wstring path = childPath(m_folder, found.cFileName);
        const Handle file(::CreateFileW(path.c_str(), DELETE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid())
            continue; // in use, or not ours to remove
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                         sizeof disposition))
            qCInfo(lcCopy).noquote() << "removed a temporary file left by an earlier run:"
                                     << QString::fromUtf8(plainPath(path));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool Copier::copyData()
{
    const qint64 size = m_sourceState.size;
    m_control.bytesTotal = size;
    // The whole size at once: a disk that cannot hold it says so before any data.
    if (size > 0) {
        FILE_END_OF_FILE_INFO end = {};
        end.EndOfFile.QuadPart = size;
        if (!::SetFileInformationByHandle(m_out.get(), FileEndOfFileInfo, &end, sizeof end))
            return destinationError(::GetLastError());
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    qint64 done = 0;
    DWORD chunk = kFirstChunk;
    QElapsedTimer clock;
    // The size the copy began with; more past it is looked for afterwards, so a
    // file written faster than it is copied still ends.
    while (done < size) {
        if (m_control.cancel)
            return cancelled();
        clock.start();
        at(Side::Source);
        if (m_options.beforeSourceRead)
            m_options.beforeSourceRead(done);
        DWORD got = 0;
        const DWORD want = DWORD(qMin<qint64>(chunk, size - done));
        if (!::ReadFile(m_in.get(), buffer.data(), want, &got, nullptr))
            return sourceError(::GetLastError());
        if (got == 0)
            break;
        at(Side::Destination);
        for (DWORD written = 0; written < got;) {
            DWORD n = 0;
            if (!::WriteFile(m_out.get(), buffer.constData() + written, got - written, &n, nullptr))
                return destinationError(::GetLastError());
            if (n == 0)
                return destinationError(ERROR_WRITE_FAULT);
            written += n;
        }
        done += got;
        m_control.bytesDone = done;
        const qint64 took = clock.elapsed();
        if (took < 50 && got == chunk)
            chunk = qMin(chunk * 2, kChunk);
        else if (took > 250)
            chunk = qMax(chunk / 2, kMinChunk);
    }
    // Shorter than it said: cut the reserved end off; the check below tells a change.
    if (done != size) {
        FILE_END_OF_FILE_INFO end = {};
        end.EndOfFile.QuadPart = done;
        if (!::SetFileInformationByHandle(m_out.get(), FileEndOfFileInfo, &end, sizeof end))
            return destinationError(::GetLastError());
    }
    return true;
}

// A source written to while it was copied may have given a mix of old and new
// data: such a copy is not one of the file and fails.
bool Copier::sourceUnchanged()
{
    at(Side::Source);
    if (m_control.bytesDone != m_sourceState.size)
        return sourceChanged("shrank while it was copied");
    // More data past the size the copy began with: still being written (a download).
    char byte = 0;
    DWORD more = 0;
    if (!::ReadFile(m_in.get(), &byte, 1, &more, nullptr))
        return sourceError(::GetLastError());
    if (more > 0)
        return sourceChanged("grew while it was copied");
    Snapshot after;
    if (!snapshot(m_in.get(), &after))
        return sourceError(::GetLastError());
    if (after != m_sourceState) {
        qCWarning(lcCopy).noquote()
            << QString::fromUtf8(plainPath(m_source)) << "changed while it was copied: size"
            << m_sourceState.size << "→" << after.size;
        return fail(CopyReason::SourceChanged);
    }
    return true;
}

// The last-write time to 100 ns and the read-only, hidden and system marks,
// as Explorer keeps them; then the data to the disk.
bool Copier::finishFile()
{
    at(Side::Destination);
    if (m_deleteOnClose) {
        FILE_DISPOSITION_INFO keep = {FALSE};
        if (!::SetFileInformationByHandle(m_out.get(), FileDispositionInfo, &keep, sizeof keep))
            return destinationError(::GetLastError());
        m_deleteOnClose = false;
    }
    FILE_BASIC_INFO basic = {};
    basic.LastWriteTime.LowPart = m_sourceInfo.ftLastWriteTime.dwLowDateTime;
    basic.LastWriteTime.HighPart = LONG(m_sourceInfo.ftLastWriteTime.dwHighDateTime);
    basic.FileAttributes =
        FILE_ATTRIBUTE_ARCHIVE |
        (m_sourceInfo.dwFileAttributes &
         (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    if (!::SetFileInformationByHandle(m_out.get(), FileBasicInfo, &basic, sizeof basic))
        return destinationError(::GetLastError());
    if (!::FlushFileBuffers(m_out.get()))
        return destinationError(::GetLastError());
    return true;
}

bool Copier::putInPlace()
{
    // Another program's short look at the target (a virus scanner or indexer
    // opening each new file, sharing no deletion) is waited out.
    HoldWait wait(m_control, m_options, Side::Destination);
    DWORD err = ERROR_SUCCESS;
    for (;;) {
        if (m_control.cancel)
            return cancelled();
        at(Side::Destination);
        if (replaceTarget(&err))
            break;
        if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED &&
            err != ERROR_LOCK_VIOLATION)
            return destinationError(err);
        const DWORD now = ::GetFileAttributesW(m_target.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) &&
            !(now & FILE_ATTRIBUTE_REPARSE_POINT))
            return fail(CopyReason::TargetIsFolder, err);
        if (!wait.pause()) {
            if (m_control.cancel)
                return cancelled();
            // Either error may mean a target held open by another program that
            // shares no deleting; asking for the right to delete it tells.
            const Handle probe(::CreateFileW(
                m_target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!probe.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION)
                return fail(CopyReason::TargetInUse, ERROR_SHARING_VIOLATION);
            return fail(CopyReason::DestinationDenied, err);
        }
    }
    if (wait.pauses() > 0)
        qCInfo(lcCopy).noquote() << QString::fromUtf8(plainPath(m_target))
                                 << "was held by another program; replaced after" << wait.waitedMs()
                                 << "ms";
    m_tempPath.clear();
    m_out.reset();
    return true;
}

// One try at renaming the temporary file over the target.
bool Copier::replaceTarget(DWORD *err)
{
    // A read-only target is replaced as on Linux, where the folder decides; the
    // mark comes back if the replace fails.
    const bool readOnlyTarget = m_targetAttributes != INVALID_FILE_ATTRIBUTES &&
                                (m_targetAttributes & FILE_ATTRIBUTE_READONLY);
    if (readOnlyTarget &&
        !::SetFileAttributesW(m_target.c_str(),
                              m_targetAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY))) {
        *err = ::GetLastError();
        return false;
    }
    if (::MoveFileExW(m_tempPath.c_str(), m_target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *err = ::GetLastError();
    if (readOnlyTarget)
        ::SetFileAttributesW(m_target.c_str(), m_targetAttributes);
    return false;
}

// Whatever stops the copy before its rename takes the temporary file away.
void Copier::discardTemp()
{
    if (m_tempPath.empty() || !m_out.valid())
        return;
    if (!m_deleteOnClose) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL; // a read-only file cannot be deleted
        ::SetFileInformationByHandle(m_out.get(), FileBasicInfo, &basic, sizeof basic);
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (!::SetFileInformationByHandle(m_out.get(), FileDispositionInfo, &disposition,
                                          sizeof disposition)) {
            m_out.reset();
            ::DeleteFileW(m_tempPath.c_str());
            return;
        }
    }
    m_out.reset();
}

} // namespace

Result copyIntoFolderQuietly(const QByteArray &source, const QByteArray &folder, Control &control,
                             const Options &options)
{
    return Copier(source, folder, control, options).run();
}

} // namespace FileCopy
