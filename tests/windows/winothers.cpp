// Small Win32 programs that stand for what a Windows desktop runs beside
// Tolvane, for the copy engine's tests. Plain Win32, no Qt.
//
//   winothers scan FOLDER HOLD_MS      a virus scanner or indexer: watches FOLDER
//                                      (ReadDirectoryChangesW) and opens each new or
//                                      changed file with read access, sharing reading
//                                      only, reads it and holds it HOLD_MS; prints
//                                      "watching" once armed, then "held NAME" as it
//                                      takes a file and "busy NAME" when it cannot
//   winothers download FILE STEP MS N  a download: creates FILE and appends STEP bytes
//                                      every MS milliseconds, N times, keeping it open
//                                      for writing and sharing reading only, as a
//                                      browser does; prints "wrote SIZE" after each
//                                      step and "done" once it has closed the file
//
// Runs until killed (scan) or done (download). Exit code 2 on bad arguments,
// 1 when the folder or file cannot be opened.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void say(const char *what, const std::wstring &name = {})
{
    std::string line = what;
    if (!name.empty()) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, name.c_str(), int(name.size()), nullptr, 0,
                                            nullptr, nullptr);
        std::string utf8(size_t(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, name.c_str(), int(name.size()), utf8.data(), n, nullptr,
                              nullptr);
        line += ' ' + utf8;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void look(const std::wstring &path, const std::wstring &name, DWORD holdMs)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        say("busy", name);
        return;
    }
    say("held", name);
    std::vector<char> buffer(1 << 16);
    DWORD got = 0;
    while (::ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0) {
    }
    ::Sleep(holdMs);
    ::CloseHandle(file);
}

int scan(const std::wstring &folder, DWORD holdMs)
{
    const HANDLE dir = ::CreateFileW(
        folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return 1;
    // Armed before "watching" is said, so no change after it is missed.
    alignas(DWORD) static char changes[1 << 16];
    OVERLAPPED pending = {};
    pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD what =
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
    const auto arm = [&] {
        ::ResetEvent(pending.hEvent);
        return ::ReadDirectoryChangesW(dir, changes, sizeof changes, FALSE, what, nullptr, &pending,
                                       nullptr) ||
               ::GetLastError() == ERROR_IO_PENDING;
    };
    if (!arm())
        return 1;
    say("watching");
    for (;;) {
        DWORD got = 0;
        if (!::GetOverlappedResult(dir, &pending, &got, TRUE))
            return 1;
        std::vector<std::wstring> names;
        for (DWORD at = 0; got > 0;) {
            const auto *record = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(changes + at);
            if (record->Action == FILE_ACTION_ADDED ||
                record->Action == FILE_ACTION_RENAMED_NEW_NAME ||
                record->Action == FILE_ACTION_MODIFIED)
                names.emplace_back(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (record->NextEntryOffset == 0)
                break;
            at += record->NextEntryOffset;
        }
        if (!arm())
            return 1;
        for (const std::wstring &name : names)
            look(folder + L'\\' + name, name, holdMs);
    }
}

int download(const std::wstring &path, DWORD step, DWORD everyMs, int steps)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::vector<char> chunk(step);
    DWORD size = 0;
    for (int i = 0; i < steps; ++i) {
        if (i > 0)
            ::Sleep(everyMs);
        for (DWORD b = 0; b < step; ++b)
            chunk[b] = char('a' + (size + b) % 26);
        DWORD written = 0;
        if (!::WriteFile(file, chunk.data(), step, &written, nullptr) || written != step)
            return 1;
        size += step;
        say(("wrote " + std::to_string(size)).c_str());
    }
    ::CloseHandle(file);
    say("done");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"scan" && argc == 4)
        return scan(argv[2], DWORD(std::wcstoul(argv[3], nullptr, 10)));
    if (command == L"download" && argc == 6)
        return download(argv[2], DWORD(std::wcstoul(argv[3], nullptr, 10)),
                        DWORD(std::wcstoul(argv[4], nullptr, 10)),
                        int(std::wcstol(argv[5], nullptr, 10)));
    std::fprintf(stderr, "usage: winothers scan FOLDER HOLD_MS | download FILE STEP MS N\n");
    return 2;
}
