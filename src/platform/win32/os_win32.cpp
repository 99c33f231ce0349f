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

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "platform/os.hpp"
#include "platform/win32/wide.hpp"

namespace {

const char* const INVALID_UTF8_TEXT = "Path is not valid UTF-8 text";

bool fail_with(std::string* error_text, const char* text) {
    if (error_text) *error_text = text;
    return false;
}

bool fail_invalid_utf8(std::string* error_text) { return fail_with(error_text, INVALID_UTF8_TEXT); }

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Drops the separators that end a path, keeping a root's ("C:\\", "\\");
// true when there were any.
bool drop_trailing_separators(std::wstring* path) {
    size_t keep = 1;
    if (path->size() >= 3 && (*path)[1] == L':' && is_separator((*path)[2])) keep = 3;
    size_t size = path->size();
    while (path->size() > keep && is_separator(path->back())) path->pop_back();
    return path->size() != size;
}

// The C runtime's wording for the failures that scripts meet most, so that
// messages read the same on every platform; the system's own text otherwise.
std::string last_error_text(DWORD code) {
    static const struct {
        DWORD code;
        int errnum;
    } AS_ERRNO[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT}, {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_SHARING_VIOLATION, EACCES}, {ERROR_ALREADY_EXISTS, EEXIST}, {ERROR_FILE_EXISTS, EEXIST},
        {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},  {ERROR_DISK_FULL, ENOSPC},      {ERROR_INVALID_NAME, EINVAL},
    };
    for (const auto& entry : AS_ERRNO)
        if (entry.code == code) return std::strerror(entry.errnum);

    wchar_t* buf = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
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

bool command_line(const std::vector<std::string>& argv, std::wstring* cmd) {
    cmd->clear();
    std::wstring arg;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (!qz_win_to_wide(argv[i], &arg)) return false;
        if (i) *cmd += L' ';
        *cmd += quote_argument(arg);
    }
    return true;
}

// The console as the user had it, given back at exit.
struct saved_console {
    bool saved = false;
    UINT input_code_page = 0;
    UINT output_code_page = 0;
    struct mode {
        HANDLE handle;
        DWORD value;
    };
    std::vector<mode> modes;  // escape mode switched on for these handles
};
saved_console g_console;

bool console_mode(HANDLE h, DWORD* mode) { return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, mode); }

// Text for the console: invalid bytes show as U+FFFD, as a terminal shows them.
std::wstring console_text(std::string_view text) {
    std::wstring wide;
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return wide;
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Whether a folder above the path is in fact a file (the path cannot be made then).
bool file_above(const std::wstring& path) {
    for (size_t sep = path.find_last_of(L"\\/"); sep != std::wstring::npos && sep > 0;
         sep = path.find_last_of(L"\\/", sep - 1)) {
        DWORD attributes = GetFileAttributesW(path.substr(0, sep).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    return false;
}

// Console text read but not yet handed out: a console line arrives whole,
// while readers take it in pieces.
std::string g_console_pending;

// One line typed at the console as UTF-8, its CR LF ending made a line feed.
// False at end of input (Ctrl-Z typed at the start of a line, or a failed read).
bool read_console_line(HANDLE in, std::string* line) {
    std::wstring text;
    wchar_t block[1024];
    for (;;) {
        DWORD n = 0;
        if (ReadConsoleW(in, block, static_cast<DWORD>(std::size(block)), &n, nullptr) && n > 0) {
            text.append(block, n);
            if (text.back() == L'\n') break;
            continue;
        }
        // A read cut short by Ctrl-C ends here too; the caller asks whether it was that.
        if (!text.empty() && GetLastError() != ERROR_OPERATION_ABORTED) break;
        return false;
    }
    if (!text.empty() && text[0] == 0x1A) return false;
    if (text.size() >= 2 && text[text.size() - 2] == L'\r' && text.back() == L'\n') text.erase(text.size() - 2, 1);
    *line = qz_win_narrow(text);
    return true;
}

}  // namespace

std::vector<std::string> qz_os_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) args.push_back(qz_win_narrow(wide[i]));
        LocalFree(wide);
        return args;
    }
    // Without the wide form, argv is all there is, in the ANSI code page.
    std::wstring arg;
    for (int i = 0; i < argc; ++i) args.push_back(qz_win_to_wide(argv[i], &arg, CP_ACP) ? qz_win_narrow(arg) : argv[i]);
    return args;
}

void qz_os_console_begin() {
    if (g_console.saved) return;
    g_console.saved = true;
    g_console.input_code_page = GetConsoleCP();
    g_console.output_code_page = GetConsoleOutputCP();
    // Both are 0 without a console: redirected streams carry bytes as they are.
    if (g_console.input_code_page) SetConsoleCP(CP_UTF8);
    if (g_console.output_code_page) SetConsoleOutputCP(CP_UTF8);
    std::atexit(qz_os_console_restore);
}

void qz_os_console_restore() {
    if (!g_console.saved) return;
    g_console.saved = false;
    std::fflush(stdout);
    std::fflush(stderr);
    for (auto it = g_console.modes.rbegin(); it != g_console.modes.rend(); ++it) SetConsoleMode(it->handle, it->value);
    g_console.modes.clear();
    if (g_console.input_code_page) SetConsoleCP(g_console.input_code_page);
    if (g_console.output_code_page) SetConsoleOutputCP(g_console.output_code_page);
}

bool qz_os_write(std::FILE* stream, std::string_view text) {
    DWORD mode = 0;
    HANDLE console = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if ((stream != stdout && stream != stderr) || !console_mode(console, &mode))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // The C runtime would decode the bytes by its own locale on the way to the console.
    std::fflush(stream);
    std::wstring wide = console_text(text);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

bool qz_os_read_input_line(std::string* line, size_t max_bytes) {
    DWORD mode = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (g_console_pending.empty()) {
        if (!console_mode(in, &mode)) return qz_read_stream_line(stdin, line, max_bytes);
        if (!read_console_line(in, &g_console_pending) || g_console_pending.empty()) return false;
    }
    size_t end = g_console_pending.find('\n');
    size_t take = std::min(end == std::string::npos ? g_console_pending.size() : end + 1, max_bytes);
    line->assign(g_console_pending, 0, take);
    g_console_pending.erase(0, take);
    return true;
}

bool qz_os_is_terminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

bool qz_os_getenv(const char* name, std::string* value) {
    std::wstring wname;
    if (!qz_win_to_wide(name, &wname)) return false;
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

unsigned long long qz_os_physical_memory() {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

void qz_os_secure_std_streams() {
    // A process started without a console or with closed handles has no
    // standard streams; the null device stands in for each missing one.
    const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    std::FILE* streams[] = {stdin, stdout, stderr};
    for (int i = 0; i < 3; ++i) {
        HANDLE h = GetStdHandle(handles[i]);
        if (h && h != INVALID_HANDLE_VALUE) continue;
        if (std::FILE* f = std::freopen("NUL", i == 0 ? "r" : "w", streams[i]))
            SetStdHandle(handles[i], reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))));
    }
}

void qz_os_enable_console_escapes() {
    const DWORD handles[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : handles) {
        HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (!console_mode(h, &mode) || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) continue;
        if (SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) g_console.modes.push_back({h, mode});
    }
}

bool qz_os_show_console(bool show) {
    HWND console = GetConsoleWindow();
    if (!console) return false;
    ShowWindow(console, show ? SW_SHOW : SW_HIDE);
    return true;
}

qz_file_status qz_os_stat(const std::string& path) {
    qz_file_status st;
    std::wstring w;
    if (!qz_win_to_wide(path, &w)) return st;
    // _wstat64 refuses "folder\" (what tab completion types), so the separators go.
    bool folder_only = drop_trailing_separators(&w);
    struct _stat64 sb;
    if (_wstat64(w.c_str(), &sb) != 0) return st;
    bool is_dir = (sb.st_mode & _S_IFDIR) != 0;
    if (folder_only && !is_dir) return st;
    st.exists = true;
    st.is_dir = is_dir;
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
    std::wstring w;
    if (!qz_win_to_wide(path, &w)) return path;
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring buf(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, buf.data(), nullptr);
    if (n == 0) return path;
    buf.resize(n);
    drop_trailing_separators(&buf);
    return qz_win_narrow(buf);
}

bool qz_os_list_dir(const std::string& path, std::vector<std::string>* names) {
    std::wstring pattern;
    if (!qz_win_to_wide(path, &pattern)) return false;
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
    std::wstring w;
    if (!qz_win_to_wide(path, &w)) return fail_invalid_utf8(error_text);
    if (CreateDirectoryW(w.c_str(), nullptr)) return true;
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return true;
    if (code == ERROR_PATH_NOT_FOUND && file_above(w)) return fail_with(error_text, std::strerror(ENOTDIR));
    if (error_text) *error_text = last_error_text(code);
    return false;
}

bool qz_os_remove_file(const std::string& path, std::string* error_text) {
    std::wstring w;
    if (!qz_win_to_wide(path, &w)) return fail_invalid_utf8(error_text);
    if (DeleteFileW(w.c_str())) return true;
    if (error_text) *error_text = last_error_text(GetLastError());
    return false;
}

std::FILE* qz_os_fopen(const std::string& path, const char* mode) {
    // Always binary: bytes as on every platform, and text mode's position
    // arithmetic misplaces writes after reads in files with bare line feeds.
    std::string binary_mode = mode;
    if (binary_mode.find('b') == std::string::npos) binary_mode += 'b';
    std::wstring wpath, wmode;
    if (!qz_win_to_wide(path, &wpath) || !qz_win_to_wide(binary_mode, &wmode)) return nullptr;
    std::FILE* f = _wfopen(wpath.c_str(), wmode.c_str());
    // A folder is refused as "access denied"; say what POSIX systems say.
    if (!f && errno == EACCES && qz_os_stat(path).is_dir) errno = EISDIR;
    return f;
}

// The C runtime emulates appending with a move to the end before each write,
// fixed when the file is opened: nothing is saved by switching.
bool qz_os_stream_set_appending(std::FILE*, bool) { return false; }

bool qz_os_stream_append(std::FILE* stream, std::initializer_list<std::string_view> pieces) {
    std::clearerr(stream);
    errno = 0;
    bool all = true;
    for (std::string_view piece : pieces)
        all = all && std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
    return std::fflush(stream) == 0 && all;
}

std::string qz_os_error_text(int errnum) { return errnum == EILSEQ ? INVALID_UTF8_TEXT : std::strerror(errnum); }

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
    std::wstring wname;
    if (!qz_win_to_wide(name, &wname)) return false;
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
    std::wstring app, cmd;
    if (!qz_win_to_wide(argv[0], &app) || !command_line(argv, &cmd)) return false;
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
    std::wstring app, cmd;
    if (argv.empty() || !qz_win_to_wide(argv[0], &app) || !command_line(argv, &cmd)) return false;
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
    std::wstring file;
    if (!qz_win_to_wide(path, &file)) return false;
    // Some associations are reached through COM; the shell asks callers to initialise it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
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
    std::wstring w;
    if (!qz_win_to_wide(p, &w) || !CreateDirectoryW(w.c_str(), nullptr)) return false;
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
                qz_os_remove_file(child, nullptr);
        }
    }
    std::wstring w;
    return qz_win_to_wide(path, &w) && RemoveDirectoryW(w.c_str()) != 0;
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
    for (size_t stack_size = QZ_STACK_WANTED; stack_size >= QZ_STACK_NEEDED; stack_size /= 2) {
        HANDLE thread =
            CreateThread(nullptr, stack_size, thread_main, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!thread) continue;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return call.result;
    }
    std::fputs(QZ_STACK_MESSAGE, stderr);
    return 1;
}

void* qz_os_alloc_bulk(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void qz_os_free_bulk(void* block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}
