// The operating-system interface on Windows. Paths and command lines are
// handled as UTF-8 in the runtime and converted to UTF-16 at this boundary.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os.hpp"
#include "platform/win32/wide.hpp"

namespace {

std::string last_error_text(DWORD code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text = n && buf ? qz_win_narrow(std::wstring(buf, n)) : "Unknown error";
    if (buf) LocalFree(buf);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text;
}

// Quotes one argument for CreateProcess so that the child's argument parser
// reads it back unchanged (backslashes before quotes doubled).
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
            out += c;
            backslashes = 0;
        } else {
            out.append(backslashes, L'\\');
            out += c;
            backslashes = 0;
        }
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring command_line(const std::vector<std::string>& argv) {
    std::wstring cmd;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) cmd += L' ';
        cmd += quote_argument(qz_win_widen(argv[i]));
    }
    return cmd;
}

}  // namespace

bool qz_os_is_terminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

bool qz_os_getenv(const char* name, std::string* value) {
    std::wstring wname = qz_win_widen(name);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) {
        // An empty variable reports 0 too; tell it from an absent one.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        if (value) value->clear();
        return true;
    }
    std::wstring buf(n, L'\0');
    n = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
    buf.resize(n);
    if (value) *value = qz_win_narrow(buf);
    return true;
}

void qz_os_enable_console_escapes() {
    const DWORD handles[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : handles) {
        HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h != INVALID_HANDLE_VALUE && h && GetConsoleMode(h, &mode))
            SetConsoleMode(h, mode | 0x0004 /* ENABLE_VIRTUAL_TERMINAL_PROCESSING */);
    }
    SetConsoleOutputCP(CP_UTF8);
}

bool qz_os_show_console(bool show) {
    HWND console = GetConsoleWindow();
    if (!console) return false;
    ShowWindow(console, show ? SW_SHOW : SW_HIDE);
    return true;
}

qz_file_status qz_os_stat(const std::string& path) {
    qz_file_status st;
    struct _stat64 sb;
    if (_wstat64(qz_win_widen(path).c_str(), &sb) != 0) return st;
    st.exists = true;
    st.is_dir = (sb.st_mode & _S_IFDIR) != 0;
    st.size = static_cast<long long>(sb.st_size);
    st.mtime = static_cast<long long>(sb.st_mtime);
    return st;
}

bool qz_os_getcwd(std::string* out) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return false;
    std::wstring buf(n, L'\0');
    n = GetCurrentDirectoryW(n, buf.data());
    if (n == 0) return false;
    buf.resize(n);
    *out = qz_win_narrow(buf);
    return true;
}

std::string qz_os_abspath(const std::string& path) {
    if (path.empty()) return path;
    std::wstring w = qz_win_widen(path);
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring buf(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, buf.data(), nullptr);
    if (n == 0) return path;
    buf.resize(n);
    return qz_win_narrow(buf);
}

bool qz_os_list_dir(const std::string& path, std::vector<std::string>* names) {
    std::wstring pattern = qz_win_widen(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    names->clear();
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        names->push_back(qz_win_narrow(name));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return true;
}

bool qz_os_mkdir(const std::string& path, std::string* error_text) {
    if (CreateDirectoryW(qz_win_widen(path).c_str(), nullptr)) return true;
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return true;
    if (error_text) *error_text = last_error_text(code);
    return false;
}

bool qz_os_remove_file(const std::string& path, std::string* error_text) {
    if (DeleteFileW(qz_win_widen(path).c_str())) return true;
    if (error_text) *error_text = last_error_text(GetLastError());
    return false;
}

std::FILE* qz_os_fopen(const std::string& path, const char* mode) {
    return _wfopen(qz_win_widen(path).c_str(), qz_win_widen(mode).c_str());
}

std::string qz_os_error_text(int errnum) { return std::strerror(errnum); }

double qz_os_wall_seconds() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    // 100-nanosecond intervals since 1601-01-01.
    return static_cast<double>(t.QuadPart) / 1e7 - 11644473600.0;
}

long long qz_os_time_seconds() { return static_cast<long long>(std::time(nullptr)); }

std::string qz_os_local_timestamp() {
    std::time_t now = std::time(nullptr);
    struct tm tmv;
    localtime_s(&tmv, &now);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return buf;
}

double qz_os_monotonic_seconds() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

bool qz_os_find_executable(const std::string& name, std::string* path) {
    std::wstring wname = qz_win_widen(name);
    wchar_t buf[MAX_PATH];
    const wchar_t* ext = wname.find(L'.') == std::wstring::npos ? L".exe" : nullptr;
    DWORD n = SearchPathW(nullptr, wname.c_str(), ext, MAX_PATH, buf, nullptr);
    if (n == 0 || n >= MAX_PATH) return false;
    *path = qz_win_narrow(std::wstring(buf, n));
    return true;
}

bool qz_os_run_process(const std::vector<std::string>& argv, int* exit_code) {
    if (argv.empty()) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    std::wstring app = qz_win_widen(argv[0]);
    std::wstring cmd = command_line(argv);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    bool ok = GetExitCodeProcess(pi.hProcess, &code) != 0;
    CloseHandle(pi.hProcess);
    *exit_code = static_cast<int>(code);
    return ok;
}

bool qz_os_run_process_piped(const std::vector<std::string>& argv,
                             const std::function<void(const char*, size_t)>& on_output, int* exit_code,
                             bool* pipe_failed) {
    if (pipe_failed) *pipe_failed = false;
    if (argv.empty()) return false;
    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    sa.lpSecurityDescriptor = nullptr;
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) {
        if (pipe_failed) *pipe_failed = true;
        return false;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring app = qz_win_widen(argv[0]);
    std::wstring cmd = command_line(argv);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end;
    si.hStdError = write_end;
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi;
    BOOL started = CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return false;
    }
    CloseHandle(pi.hThread);
    char block[1024];
    DWORD n = 0;
    while (ReadFile(read_end, block, sizeof block, &n, nullptr) && n > 0) on_output(block, n);
    CloseHandle(read_end);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = 1;
    CloseHandle(pi.hProcess);
    *exit_code = static_cast<int>(code);
    return true;
}

bool qz_os_open_document(const std::string& path) {
    // Some associations are reached through COM; the shell asks callers to initialise it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring file = qz_win_widen(path);
    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    // No asynchronous hand-over: the program may exit right after this call.
    info.fMask = SEE_MASK_NOASYNC;
    // The shell's open verb takes the path as data: no command interpreter reads it.
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    bool opened = ShellExecuteExW(&info) != FALSE;
    if (SUCCEEDED(com)) CoUninitialize();
    return opened;
}

bool qz_os_temp_path(const std::string& extension, std::string* path) {
    wchar_t dir[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH) return false;
    wchar_t name[MAX_PATH];
    if (!GetTempFileNameW(dir, L"qzs", 0, name)) return false;
    DeleteFileW(name);
    std::string p = qz_win_narrow(name);
    size_t dot = p.find_last_of('.');
    size_t sep = p.find_last_of("\\/");
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) p.resize(dot);
    if (!extension.empty()) p += "." + extension;
    *path = p;
    return true;
}

bool qz_os_temp_dir(std::string* path) {
    std::string p;
    if (!qz_os_temp_path("", &p)) return false;
    if (!CreateDirectoryW(qz_win_widen(p).c_str(), nullptr)) return false;
    *path = p;
    return true;
}

bool qz_os_remove_tree(const std::string& path) {
    std::vector<std::string> names;
    if (qz_os_list_dir(path, &names)) {
        for (const auto& name : names) {
            std::string child = path + "\\" + name;
            qz_file_status st = qz_os_stat(child);
            if (st.is_dir)
                qz_os_remove_tree(child);
            else
                DeleteFileW(qz_win_widen(child).c_str());
        }
    }
    return RemoveDirectoryW(qz_win_widen(path).c_str()) != 0;
}

namespace {

struct thread_call {
    const std::function<int()>* fn;
    int result;
};

DWORD WINAPI thread_main(LPVOID arg) {
    auto* call = static_cast<thread_call*>(arg);
    call->result = (*call->fn)();
    return 0;
}

}  // namespace

int qz_os_run_with_large_stack(const std::function<int()>& fn) {
    thread_call call{&fn, 0};
    HANDLE thread = CreateThread(nullptr, size_t(1) << 30, thread_main, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return fn();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return call.result;
}

void* qz_os_alloc_bulk(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void qz_os_free_bulk(void* block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}
