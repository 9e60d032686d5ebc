// Carried inside the installer and the uninstaller (never installed): finds
// the running copies of one program, by the full path of their executable,
// in every session this process can see, and closes those of this session
// as a user would, through their windows.
//
//   closeprogram find PROGRAM.exe
//   closeprogram close PROGRAM.exe MILLISECONDS
//
// close posts WM_CLOSE to each visible top-level window of the program's
// processes in this session (dialogs first: a chooser or a question left open
// would keep the main window from closing), again while they live, and waits
// up to MILLISECONDS for the processes to end.
//
// Exit code: 0 none runs; 10 one runs in this session only; 11 one runs
// where it cannot be closed from here (another user's session, or a process
// this one may not look at); 2 bad arguments. Any other code (the program
// could not start) is to be taken as "cannot tell".

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>
#include <vector>

namespace {

enum Result : int
{
    NoneRuns = 0,
    BadArguments = 2,
    RunsHere = 10,
    RunsElsewhere = 11
};

std::wstring longPath(const wchar_t *path)
{
    wchar_t full[32768];
    DWORD n = ::GetFullPathNameW(path, 32768, full, nullptr);
    if (n == 0 || n >= 32768)
        return path;
    wchar_t longer[32768];
    // A short (8.3) spelling of the folder names the same file.
    n = ::GetLongPathNameW(full, longer, 32768);
    return n > 0 && n < 32768 ? std::wstring(longer) : std::wstring(full);
}

bool samePath(const std::wstring &a, const std::wstring &b)
{
    return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

struct Running
{
    std::vector<HANDLE> here; // processes to close and wait for
    std::vector<DWORD> herePids;
    bool elsewhere = false;

    Running() = default;
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    ~Running()
    {
        for (HANDLE process : here)
            ::CloseHandle(process);
    }
};

void find(const std::wstring &program, Running &running)
{
    const wchar_t *slash = std::wcsrchr(program.c_str(), L'\\');
    const wchar_t *name = slash ? slash + 1 : program.c_str();
    DWORD ownSession = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession);

    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        running.elsewhere = true; // cannot tell: never say none runs
        return;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        if (::CompareStringOrdinal(entry.szExeFile, -1, name, -1, TRUE) != CSTR_EQUAL)
            continue;
        HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                       entry.th32ProcessID);
        if (!process) {
            // Same name, not ours to look at: it may hold the files.
            running.elsewhere = true;
            continue;
        }
        wchar_t image[32768];
        DWORD size = 32768;
        if (!::QueryFullProcessImageNameW(process, 0, image, &size)) {
            running.elsewhere = true;
            ::CloseHandle(process);
            continue;
        }
        if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0 ||
            !samePath(longPath(image), program)) {
            ::CloseHandle(process); // ended, or a copy elsewhere that holds none of these files
            continue;
        }
        DWORD session = 0;
        if (::ProcessIdToSessionId(entry.th32ProcessID, &session) && session == ownSession) {
            running.here.push_back(process);
            running.herePids.push_back(entry.th32ProcessID);
        } else {
            running.elsewhere = true;
            ::CloseHandle(process);
        }
    }
    ::CloseHandle(snapshot);
}

struct Windows
{
    const std::vector<DWORD> *pids;
    std::vector<HWND> owned, main;
};

BOOL CALLBACK collect(HWND window, LPARAM context)
{
    auto *windows = reinterpret_cast<Windows *>(context);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (!::IsWindowVisible(window))
        return TRUE;
    for (DWORD wanted : *windows->pids) {
        if (pid == wanted) {
            (::GetWindow(window, GW_OWNER) ? windows->owned : windows->main).push_back(window);
            break;
        }
    }
    return TRUE;
}

int close(Running &running, DWORD timeoutMs)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!running.here.empty()) {
        Windows windows{&running.herePids, {}, {}};
        ::EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
        for (HWND window : windows.owned)
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        if (windows.owned.empty()) {
            for (HWND window : windows.main)
                ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline)
            break;
        const DWORD wait = DWORD(std::min<ULONGLONG>(deadline - now, 500));
        ::WaitForMultipleObjects(DWORD(running.here.size()), running.here.data(), FALSE, wait);
        for (size_t i = running.here.size(); i-- > 0;) {
            if (::WaitForSingleObject(running.here[i], 0) == WAIT_OBJECT_0) {
                ::CloseHandle(running.here[i]);
                running.here.erase(running.here.begin() + std::ptrdiff_t(i));
                running.herePids.erase(running.herePids.begin() + std::ptrdiff_t(i));
            }
        }
    }
    return running.elsewhere ? RunsElsewhere : running.here.empty() ? NoneRuns : RunsHere;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3)
        return BadArguments;
    const std::wstring command = argv[1];
    const std::wstring program = longPath(argv[2]);
    Running running;
    find(program, running);
    if (command == L"find" && argc == 3)
        return running.elsewhere ? RunsElsewhere : running.here.empty() ? NoneRuns : RunsHere;
    if (command == L"close" && argc == 4)
        return close(running, DWORD(std::wcstoul(argv[3], nullptr, 10)));
    return BadArguments;
}
