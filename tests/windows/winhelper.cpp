// A small Win32 program the Windows window test drives Tolvane with, the way
// Explorer and a user would. Plain Win32 and OLE, no Qt: it stands for other
// programs.
//
//   winhelper info TITLE              waits for a top-level window titled TITLE and prints
//                                     "client W H", "topmost 0|1" and "pid N"
//   winhelper point TITLE X Y         prints the screen position of client point X,Y
//   winhelper drag TITLE X Y FILE...  drags FILE... onto client point X,Y with OLE's
//                                     DoDragDrop and CF_HDROP, offering Copy and Move with
//                                     Move preferred (as Explorer does within a drive), and
//                                     deletes the files if the target answers Move;
//                                     prints "drop: copy|move|none"
//   winhelper close TITLE             asks the window to close (WM_CLOSE)
//
// Exit code 0 on success, 1 when the window was not found or the drop refused,
// 2 on bad arguments.

#include <windows.h>

#include <ole2.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HWND findWindow(const wchar_t *title)
{
    for (int i = 0; i < 300; ++i) { // up to 30 s: a cold Wine prefix starts slowly
        HWND window = ::FindWindowW(nullptr, title);
        if (window && ::IsWindowVisible(window))
            return window;
        ::Sleep(100);
    }
    std::fprintf(stderr, "winhelper: no window titled as asked\n");
    return nullptr;
}

POINT screenPoint(HWND window, int x, int y)
{
    POINT point{x, y};
    ::ClientToScreen(window, &point);
    return point;
}

// One CF_HDROP list plus Explorer's "Preferred DropEffect".
class DataObject : public IDataObject
{
public:
    explicit DataObject(const std::vector<std::wstring> &files)
    {
        m_formats[0] = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        m_formats[1] = {CLIPFORMAT(::RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT)), nullptr,
                        DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        for (const std::wstring &file : files)
            m_names.insert(m_names.end(), file.c_str(), file.c_str() + file.size() + 1);
        m_names.push_back(L'\0');
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; } // lives on main's stack

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        const int which = find(format);
        if (which < 0)
            return DV_E_FORMATETC;
        HGLOBAL memory;
        if (which == 0) {
            const SIZE_T bytes = sizeof(DROPFILES) + m_names.size() * sizeof(wchar_t);
            memory = ::GlobalAlloc(GHND, bytes);
            auto *drop = static_cast<DROPFILES *>(::GlobalLock(memory));
            drop->pFiles = sizeof(DROPFILES);
            drop->fWide = TRUE;
            std::memcpy(reinterpret_cast<char *>(drop) + sizeof(DROPFILES), m_names.data(),
                        m_names.size() * sizeof(wchar_t));
        } else {
            memory = ::GlobalAlloc(GHND, sizeof(DWORD));
            *static_cast<DWORD *>(::GlobalLock(memory)) = DROPEFFECT_MOVE;
        }
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *format) override
    {
        return find(format) >= 0 ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override
    {
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        return ::SHCreateStdEnumFmtEtc(2, m_formats, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    int find(const FORMATETC *format) const
    {
        for (int i = 0; i < 2; ++i) {
            if (format->cfFormat == m_formats[i].cfFormat && (format->tymed & TYMED_HGLOBAL) &&
                format->dwAspect == DVASPECT_CONTENT)
                return i;
        }
        return -1;
    }

    ULONG m_refs = 1;
    FORMATETC m_formats[2];
    std::vector<wchar_t> m_names;
};

// Moves the pointer to the target in steps, each time OLE asks whether to go
// on, and drops once it has rested there: the button is never really held,
// so the source decides, as a user releasing it would.
class DropSource : public IDropSource
{
public:
    DropSource(POINT from, POINT to) : m_from(from), m_to(to) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override
    {
        if (escape)
            return DRAGDROP_S_CANCEL;
        constexpr int Steps = 10, Rest = 6;
        ++m_tick;
        if (m_tick <= Steps) {
            ::SetCursorPos(m_from.x + (m_to.x - m_from.x) * m_tick / Steps,
                           m_from.y + (m_to.y - m_from.y) * m_tick / Steps);
            return S_OK;
        }
        return m_tick < Steps + Rest ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ULONG m_refs = 1;
    POINT m_from, m_to;
    int m_tick = 0;
};

int drag(HWND window, int x, int y, int count, wchar_t **files)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        wchar_t full[32768];
        const DWORD n = ::GetFullPathNameW(files[i], 32768, full, nullptr);
        if (n == 0 || n >= 32768)
            return 2;
        paths.emplace_back(full);
    }
    if (::OleInitialize(nullptr) != S_OK)
        return 2;
    ::SetForegroundWindow(window);
    const POINT to = screenPoint(window, x, y);
    // Start beside the window, as a drag from another program's window would.
    RECT frame = {};
    ::GetWindowRect(window, &frame);
    const POINT from{frame.right + 40, to.y};
    ::SetCursorPos(from.x, from.y);

    DataObject data(paths);
    DropSource source(from, to);
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = ::DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    const char *answer = "none";
    if (hr == DRAGDROP_S_DROP && (effect & DROPEFFECT_MOVE)) {
        answer = "move";
        // As Explorer does after a move: the files are the target's now.
        for (const std::wstring &path : paths)
            ::DeleteFileW(path.c_str());
    } else if (hr == DRAGDROP_S_DROP && (effect & DROPEFFECT_COPY)) {
        answer = "copy";
    }
    std::printf("drop: %s\n", answer);
    std::fflush(stdout);
    ::OleUninitialize();
    return hr == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3)
        return 2;
    const std::wstring command = argv[1];
    HWND window = findWindow(argv[2]);
    if (!window)
        return 1;
    if (command == L"info" && argc == 3) {
        RECT client = {};
        ::GetClientRect(window, &client);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        const bool topmost = ::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST;
        std::printf("client %ld %ld\ntopmost %d\npid %lu\n", client.right - client.left,
                    client.bottom - client.top, topmost ? 1 : 0, pid);
        return 0;
    }
    if (command == L"point" && argc == 5) {
        const POINT point = screenPoint(window, _wtoi(argv[3]), _wtoi(argv[4]));
        std::printf("%ld %ld\n", point.x, point.y);
        return 0;
    }
    if (command == L"drag" && argc >= 6)
        return drag(window, _wtoi(argv[3]), _wtoi(argv[4]), argc - 5, argv + 5);
    if (command == L"close" && argc == 3)
        return ::PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    return 2;
}
