// Single keys from the Windows console, for the shell's own line editor.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <deque>

#include "platform/os.hpp"
#include "platform/win32/wide.hpp"

namespace {

struct key_console {
    bool active = false;
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    DWORD in_mode = 0;
    DWORD out_mode = 0;
};
key_console g_keys;

// Keys read but not yet handed out (a held key comes as one event with a repeat count).
std::deque<qz_key> g_pending;
// The first half of a character outside the basic plane, waiting for the second.
wchar_t g_high_surrogate = 0;

bool console_mode(HANDLE h, DWORD* mode) { return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, mode); }

bool key_of_virtual_code(WORD code, qz_key_kind* kind) {
    switch (code) {
        case VK_LEFT: *kind = qz_key_kind::left; return true;
        case VK_RIGHT: *kind = qz_key_kind::right; return true;
        case VK_HOME: *kind = qz_key_kind::home; return true;
        case VK_END: *kind = qz_key_kind::end; return true;
        case VK_BACK: *kind = qz_key_kind::backspace; return true;
        case VK_DELETE: *kind = qz_key_kind::del; return true;
        case VK_UP: *kind = qz_key_kind::up; return true;
        case VK_DOWN: *kind = qz_key_kind::down; return true;
        case VK_TAB: *kind = qz_key_kind::tab; return true;
        case VK_RETURN: *kind = qz_key_kind::enter; return true;
        case VK_ESCAPE: *kind = qz_key_kind::escape; return true;
        case VK_CANCEL: *kind = qz_key_kind::interrupt; return true;
        default: return false;
    }
}

// The key an event stands for; false for events that type nothing (a shift
// key, a key let go). Alt with digits on the number pad composes a character
// that arrives when Alt is let go.
bool key_of_event(const KEY_EVENT_RECORD& event, qz_key* key) {
    wchar_t c = event.uChar.UnicodeChar;
    if (!event.bKeyDown && !(event.wVirtualKeyCode == VK_MENU && c)) return false;
    if (event.bKeyDown && key_of_virtual_code(event.wVirtualKeyCode, &key->kind)) return true;
    if (c == 3) {
        key->kind = qz_key_kind::interrupt;
        return true;
    }
    if (c == 4 || c == 0x1A) {
        key->kind = qz_key_kind::end_of_input;
        return true;
    }
    if (c < 0x20 || c == 0x7F) return false;
    std::wstring text;
    if (c >= 0xD800 && c <= 0xDBFF) {
        g_high_surrogate = c;
        return false;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (!g_high_surrogate) return false;
        text = {g_high_surrogate, c};
    } else {
        text = {c};
    }
    g_high_surrogate = 0;
    key->kind = qz_key_kind::character;
    key->text = qz_win_narrow(text);
    return true;
}

}  // namespace

bool qz_os_console_keys_begin() {
    key_console keys;
    keys.in = GetStdHandle(STD_INPUT_HANDLE);
    keys.out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!console_mode(keys.in, &keys.in_mode) || !console_mode(keys.out, &keys.out_mode)) return false;
    // Escape sequences move the cursor; a filled row keeps the cursor at its
    // end until the next character, as terminals do, so that the editor knows
    // where it stands.
    DWORD drawing = keys.out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                    ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
    if (!SetConsoleMode(keys.out, drawing)) return false;
    // Keys one by one, unechoed, and Ctrl-C as a key rather than a signal.
    DWORD typing = keys.in_mode &
                   ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    if (!SetConsoleMode(keys.in, typing)) {
        SetConsoleMode(keys.out, keys.out_mode);
        return false;
    }
    keys.active = true;
    g_keys = keys;
    return true;
}

void qz_os_console_keys_end() {
    if (!g_keys.active) return;
    SetConsoleMode(g_keys.in, g_keys.in_mode);
    SetConsoleMode(g_keys.out, g_keys.out_mode);
    g_keys.active = false;
    g_pending.clear();
    g_high_surrogate = 0;
}

bool qz_os_read_console_key(qz_key* key) {
    if (!g_keys.active) return false;
    while (g_pending.empty()) {
        // Ctrl-Break still comes as a signal.
        if (qz_os_interrupt_pending()) {
            *key = {qz_key_kind::interrupt, ""};
            return true;
        }
        HANDLE waits[] = {g_keys.in, static_cast<HANDLE>(qz_os_interrupt_event())};
        DWORD count = waits[1] ? 2 : 1;
        DWORD woken = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0 + 1) continue;
        if (woken != WAIT_OBJECT_0) return false;
        // One event at a time: what follows Enter stays in the console for
        // whoever reads next (a pasted line for `ask`).
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(g_keys.in, &record, 1, &got)) return false;
        qz_key typed;
        if (got == 0 || record.EventType != KEY_EVENT || !key_of_event(record.Event.KeyEvent, &typed)) continue;
        WORD repeat = record.Event.KeyEvent.wRepeatCount;
        for (WORD i = 0; i < (repeat ? repeat : 1); ++i) g_pending.push_back(typed);
    }
    *key = std::move(g_pending.front());
    g_pending.pop_front();
    return true;
}

void qz_os_console_measure(int* columns, int* cursor_column) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool known = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    *columns = known && info.dwSize.X > 0 ? info.dwSize.X : 80;
    if (cursor_column) *cursor_column = known ? info.dwCursorPosition.X : 0;
}
