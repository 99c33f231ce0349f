// Ctrl-C, sleeping and per-user state files on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/os.hpp"

namespace {

// Set by the control handler so that a sleep wakes at once; reset when the flag is taken.
HANDLE g_wake_event = nullptr;

BOOL WINAPI on_console_control(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    g_qz_interrupted.store(true, std::memory_order_relaxed);
    if (g_wake_event) SetEvent(g_wake_event);
    return TRUE;
}

std::wstring widen_utf8(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace

void qz_os_catch_interrupts() {
    if (!g_wake_event) g_wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_control, TRUE);
}

void* qz_os_interrupt_event() { return g_wake_event; }

bool qz_os_take_interrupt() {
    if (!g_qz_interrupted.exchange(false, std::memory_order_relaxed)) return false;
    if (g_wake_event) ResetEvent(g_wake_event);
    return true;
}

bool qz_os_input_interrupted(std::FILE* stream) {
    // The console ends a read cut short by Ctrl-C before the handler, which runs
    // on a thread of its own, has set the flag: give it a moment.
    if (!qz_os_interrupt_pending() && g_wake_event && qz_os_is_terminal(stream)) WaitForSingleObject(g_wake_event, 200);
    if (!qz_os_interrupt_pending()) return false;
    std::clearerr(stream);
    return true;
}

void qz_os_sleep_ms(long long ms) {
    if (ms <= 0 || qz_os_interrupt_pending()) return;
    DWORD slice = static_cast<DWORD>(std::min<long long>(ms, 0x7fffffffLL));
    if (g_wake_event)
        WaitForSingleObject(g_wake_event, slice);
    else
        Sleep(slice);
}

int qz_os_read_input_byte(std::FILE* stream) {
    if (qz_os_interrupt_pending()) return QZ_OS_INPUT_INTERRUPTED;
    int c = std::fgetc(stream);
    if (c != EOF) return c;
    return qz_os_input_interrupted(stream) ? QZ_OS_INPUT_INTERRUPTED : QZ_OS_INPUT_END;
}

bool qz_os_user_state_dir(std::string* path) {
    std::string base;
    if (!qz_os_getenv("APPDATA", &base) || base.empty()) return false;
    *path = base + "\\quazelle";
    return true;
}

bool qz_os_write_file_atomically(const std::string& path, const std::string& data) {
    std::string temp = path + ".tmp" + std::to_string(GetCurrentProcessId());
    std::FILE* f = qz_os_fopen(temp, "wb");
    if (!f) return false;
    bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    written = std::fflush(f) == 0 && written;
    written = std::fclose(f) == 0 && written;
    std::wstring from = widen_utf8(temp), to = widen_utf8(path);
    // A reader that has the file open (another shell loading it, a virus
    // scanner) holds off the replacement for a moment.
    for (int tries = 0; written && tries < 100; ++tries) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) break;
        Sleep(10);
    }
    DeleteFileW(from.c_str());
    return false;
}

bool qz_os_with_file_lock(const std::string& path, const std::function<bool()>& update) {
    // A named mutex per folder (the file itself is replaced by every update):
    // the name carries a hash of the folder's path, as names cannot hold it.
    size_t sep = path.find_last_of("\\/");
    std::wstring folder = widen_utf8(qz_os_abspath(sep == std::string::npos ? "." : path.substr(0, sep)));
    CharLowerBuffW(folder.data(), static_cast<DWORD>(folder.size()));
    unsigned long long hash = 14695981039346656037ULL;
    for (wchar_t c : folder) hash = (hash ^ static_cast<unsigned>(c)) * 1099511628211ULL;
    std::wstring name = L"Local\\quazelle-folder-";
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) return false;
    // An owner that ended without letting go (WAIT_ABANDONED) leaves the turn to us.
    DWORD waited = WaitForSingleObject(mutex, 5000);
    bool locked = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    bool done = locked && update();
    if (locked) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return done;
}
