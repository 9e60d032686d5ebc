// Reads a shell shortcut (.lnk) the way Explorer does, through IShellLink:
//
//   shortcut FILE.lnk    prints "target PATH", "folder TEXT" (the start-in
//                        folder as stored) and "starts-in PATH" (as the shell
//                        expands it for the user running this)
//
// Exit code 1 when the shortcut cannot be read, 2 on bad arguments.

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

void print(const char *label, const wchar_t *text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    std::printf("%s %s\n", label, utf8.c_str());
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    IShellLinkW *link = nullptr;
    IPersistFile *file = nullptr;
    int result = 1;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkW, reinterpret_cast<void **>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(argv[1], STGM_READ))) {
        wchar_t target[MAX_PATH] = {};
        wchar_t folder[MAX_PATH] = {};
        wchar_t expanded[MAX_PATH] = {};
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->GetWorkingDirectory(folder, MAX_PATH);
        ::ExpandEnvironmentStringsW(folder, expanded, MAX_PATH);
        print("target", target);
        print("folder", folder);
        print("starts-in", expanded);
        result = 0;
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    ::CoUninitialize();
    return result;
}
