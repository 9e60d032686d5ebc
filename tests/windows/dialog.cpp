// Reads and answers another program's dialogs as a user would, for the
// installer tests: plain Win32, by window title and the texts on the controls
// (without & marks and trailing spaces).
//
//   dialog wait TITLE TEXT       waits (up to 60 s) for a visible window titled
//                                TITLE that shows TEXT, and prints each text it shows
//   dialog press TITLE BUTTON    waits for an enabled button captioned BUTTON
//                                (without its & mark) in a window titled TITLE and
//                                clicks it
//
// Exit code 1 when nothing matched in time, 2 on bad arguments.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring text(HWND window)
{
    wchar_t buffer[4096] = {};
    // WM_GETTEXT, not GetWindowText: the controls belong to another process.
    ::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 2000, nullptr);
    std::wstring shown;
    for (const wchar_t *c = buffer; *c; ++c) {
        if (*c != L'&')
            shown += *c;
    }
    // NSIS captions end in a space where a page has no caption of its own.
    while (!shown.empty() && shown.back() == L' ')
        shown.pop_back();
    return shown;
}

std::string utf8(const std::wstring &wide)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

struct Search
{
    std::wstring title;
    std::vector<HWND> windows;
};

BOOL CALLBACK topLevel(HWND window, LPARAM context)
{
    auto *search = reinterpret_cast<Search *>(context);
    if (::IsWindowVisible(window) && text(window) == search->title)
        search->windows.push_back(window);
    return TRUE;
}

BOOL CALLBACK child(HWND window, LPARAM context)
{
    if (::IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND> *>(context)->push_back(window);
    return TRUE;
}

std::vector<HWND> controls(HWND window)
{
    std::vector<HWND> found;
    ::EnumChildWindows(window, child, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool isButton(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return ::lstrcmpiW(name, L"Button") == 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4)
        return 2;
    const std::wstring command = argv[1];
    const std::wstring wanted = argv[3];
    if (command != L"wait" && command != L"press")
        return 2;
    for (int i = 0; i < 600; ++i) { // 60 s: a cold Wine prefix is slow
        Search search{argv[2], {}};
        ::EnumWindows(topLevel, reinterpret_cast<LPARAM>(&search));
        for (HWND window : search.windows) {
            const std::vector<HWND> shown = controls(window);
            if (command == L"wait") {
                bool found = false;
                for (HWND control : shown)
                    found = found || text(control).find(wanted) != std::wstring::npos;
                if (!found)
                    continue;
                for (HWND control : shown) {
                    const std::wstring label = text(control);
                    if (!label.empty())
                        std::printf("%s\n", utf8(label).c_str());
                }
                return 0;
            }
            for (HWND control : shown) {
                if (isButton(control) && ::IsWindowEnabled(control) && text(control) == wanted) {
                    ::PostMessageW(control, BM_CLICK, 0, 0);
                    return 0;
                }
            }
        }
        ::Sleep(100);
    }
    std::fprintf(stderr, "dialog: nothing matched in time\n");
    return 1;
}
