// The common open and save dialogs and the shell folder browser. Each is modal
// to the calling thread's active window, so to the GUI window when that is active.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include "gui/backend.hpp"
#include "platform/win32/wide.hpp"

namespace {

constexpr DWORD PATH_BUFFER_CHARS = 32768;
const wchar_t ALL_FILES_FILTER[] = L"All Files\0*.*\0";

qz_dialog_result chosen(std::vector<std::string> paths) {
    qz_dialog_result result;
    result.outcome = qz_dialog_outcome::chosen;
    result.paths = std::move(paths);
    return result;
}

// A quit request left by a closed window would end a dialog's own message loop
// before it shows: it is held back while the dialog runs and posted again after,
// so that the loop it was meant for still sees it.
class held_quit_request {
public:
    held_quit_request() {
        MSG msg;
        held_ = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        if (held_) code_ = static_cast<int>(msg.wParam);
    }
    ~held_quit_request() {
        if (held_) PostQuitMessage(code_);
    }
    held_quit_request(const held_quit_request&) = delete;
    held_quit_request& operator=(const held_quit_request&) = delete;

private:
    bool held_ = false;
    int code_ = 0;
};

// The open and save dialogs share one filter and a path buffer of PATH_BUFFER_CHARS.
OPENFILENAMEW file_dialog(std::wstring& buffer, DWORD flags) {
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = ALL_FILES_FILTER;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = PATH_BUFFER_CHARS;
    ofn.Flags = flags;
    return ofn;
}

// A dialog that returned nothing was cancelled unless it reports an error code.
qz_dialog_result cancelled_or_failed() {
    qz_dialog_result result;
    result.error_code = CommDlgExtendedError();
    result.outcome = result.error_code ? qz_dialog_outcome::failed : qz_dialog_outcome::cancelled;
    return result;
}

// A multiple pick returns one full path, or a folder followed by the chosen
// names, each ended by a NUL and the whole list by a second NUL.
std::vector<std::string> split_multiple_pick(const wchar_t* buffer) {
    std::wstring first(buffer);
    const wchar_t* name = buffer + first.size() + 1;
    if (!*name) return {qz_win_narrow(first)};
    std::wstring folder = first;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    std::vector<std::string> paths;
    for (; *name; name += wcslen(name) + 1) paths.push_back(qz_win_narrow(folder + name));
    return paths;
}

}  // namespace

qz_dialog_result qz_backend_pick_file(bool multiple) {
    held_quit_request quit;
    std::wstring buffer(PATH_BUFFER_CHARS, L'\0');
    DWORD flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    OPENFILENAMEW ofn = file_dialog(buffer, multiple ? flags | OFN_ALLOWMULTISELECT : flags);
    if (!GetOpenFileNameW(&ofn)) return cancelled_or_failed();
    if (multiple) return chosen(split_multiple_pick(buffer.c_str()));
    return chosen({qz_win_narrow(buffer.c_str())});
}

qz_dialog_result qz_backend_save_file() {
    held_quit_request quit;
    std::wstring buffer(PATH_BUFFER_CHARS, L'\0');
    OPENFILENAMEW ofn = file_dialog(buffer, OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
    if (!GetSaveFileNameW(&ofn)) return cancelled_or_failed();
    return chosen({qz_win_narrow(buffer.c_str())});
}

qz_dialog_result qz_backend_pick_folder() {
    held_quit_request quit;
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOW info = {};
    info.hwndOwner = GetActiveWindow();
    info.lpszTitle = L"Select a folder";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    qz_dialog_result result;
    if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info)) {
        wchar_t path[MAX_PATH];
        if (SHGetPathFromIDListW(item, path))
            result = chosen({qz_win_narrow(path)});
        else
            result.outcome = qz_dialog_outcome::failed;
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}
