// The GUI backend on Windows: one top-level window of class "QuazelleMainWin"
// with a child canvas of class "QuazelleCanvas" painted by GDI, the standard
// STATIC, EDIT and BUTTON controls, WM_TIMER timers and the message loop.
// Every event goes straight back to the portable layer (gui/backend.hpp).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>

#include "gui/backend.hpp"
#include "platform/os.hpp"
#include "platform/win32/wide.hpp"

namespace {

const wchar_t MAIN_CLASS[] = L"QuazelleMainWin";
const wchar_t CANVAS_CLASS[] = L"QuazelleCanvas";
const wchar_t ICON_FILE[] = L"qz_icon.ico";
constexpr WORD ICON_RESOURCE = 1;
// Used both to size the outer window and to create it; the two must agree, or the client area
// would not come out at the requested size.
constexpr DWORD MAIN_STYLE = WS_OVERLAPPEDWINDOW;

// Both handles are set by qz_backend_open_window and cleared when WM_DESTROY arrives. The
// functions below test them for null, so a call made with no window open does nothing or reports
// failure.
HWND g_main_hwnd = nullptr;
HWND g_canvas_hwnd = nullptr;

HWND as_hwnd(qz_native handle) { return static_cast<HWND>(handle); }

// Gives null when the file is missing or unreadable, which is what lets find_icon try the next
// place. Zero sizes with LR_DEFAULTSIZE ask for the system's standard icon size.
HICON load_icon_file(const std::wstring& path) {
    return static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
}

// The icon file in the current folder, else the one beside the executable,
// else the executable's own icon resource. Icons are never destroyed: the
// window class keeps the first one it was registered with.
HICON find_icon() {
    if (HICON icon = load_icon_file(ICON_FILE)) return icon;
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // Zero means the call failed, and a result equal to MAX_PATH means the path was cut short;
    // either way the executable's folder is unknown and this step is skipped.
    if (n > 0 && n < MAX_PATH) {
        std::wstring path(exe, n);
        size_t slash = path.find_last_of(L"\\/");
        // The separator is kept: for C:\qz\app.exe the last slash is at 5, so the first 6
        // characters, C:\qz\, go before the icon's name.
        path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + ICON_FILE;
        if (HICON icon = load_icon_file(path)) return icon;
    }
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ICON_RESOURCE));
}

// ---- canvas ----------------------------------------------------------------------------

void paint_shape(HDC dc, const qz_shape& shape) {
    HPEN pen = CreatePen(PS_SOLID, shape.pen_width > 0 ? shape.pen_width : 1, shape.outline);
    // The stock null brush leaves the inside of a shape untouched. It belongs to the system, so
    // only a brush created here is deleted at the end.
    HBRUSH brush = shape.has_fill ? CreateSolidBrush(shape.fill) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    switch (shape.kind) {
        // GDI leaves out the right and bottom edges: with a pen 1 wide, x1 = 10 and x2 = 20 cover
        // columns 10 to 19.
        case QZ_SHAPE_RECT: Rectangle(dc, shape.x1, shape.y1, shape.x2, shape.y2); break;
        case QZ_SHAPE_ELLIPSE: Ellipse(dc, shape.x1, shape.y1, shape.x2, shape.y2); break;
        case QZ_SHAPE_LINE:
            MoveToEx(dc, shape.x1, shape.y1, nullptr);
            LineTo(dc, shape.x2, shape.y2);
            break;
        case QZ_SHAPE_TEXT: {
            std::wstring text = qz_win_widen(shape.text);
            // Text ignores the pen and brush, so the outline colour has to be set as the text
            // colour.
            SetTextColor(dc, shape.outline);
            TextOutW(dc, shape.x1, shape.y1, text.c_str(), static_cast<int>(text.size()));
            break;
        }
    }
    // The old objects go back first because a pen or brush must not be deleted while a device
    // context still has it selected.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    if (shape.has_fill) DeleteObject(brush);
}

// The whole drawing is composed off screen and copied in one block, so the
// canvas never shows a half-painted frame.
void paint_canvas(HWND hwnd) {
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as painted. It and EndPaint run even for an empty canvas,
    // otherwise Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    int w = client.right - client.left, h = client.bottom - client.top;
    if (w > 0 && h > 0) {
        HDC mem = CreateCompatibleDC(dc);
        // Made from the window's context, not from mem: a new memory context holds a 1 by 1
        // monochrome bitmap, and a bitmap compatible with that would lose all colour.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
        HBRUSH background = CreateSolidBrush(qz_gui_canvas_background());
        FillRect(mem, &client, background);
        DeleteObject(background);
        SetBkMode(mem, TRANSPARENT);
        // Shapes are painted in list order, so a later one covers an earlier one where they
        // overlap.
        for (const qz_shape& shape : qz_gui_shapes()) paint_shape(mem, shape);
        BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(mem);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK qz_canvas_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_PAINT: paint_canvas(hwnd); return 0;
        // Claims the background is already erased. paint_canvas covers the whole client area, and
        // a separate erase would only flicker.
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN: qz_gui_canvas_click(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); return 0;
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// ---- main window ---------------------------------------------------------------------------

// Bit 30 of a key message's parameter: the key was already down (an automatic repeat).
constexpr LPARAM KEY_WAS_DOWN = LPARAM(1) << 30;

LRESULT CALLBACK qz_main_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_KEYDOWN:
            // Only the first press is passed on, so holding a key gives one key-down until it is
            // released.
            if (!(lparam & KEY_WAS_DOWN)) qz_gui_key_down(static_cast<unsigned>(wparam));
            return 0;
        case WM_KEYUP: qz_gui_key_up(static_cast<unsigned>(wparam)); return 0;
        // The low word is the control id given to qz_backend_create_control, which qz_gui_command
        // looks up in the widget table.
        case WM_COMMAND: qz_gui_command(LOWORD(wparam)); return 0;
        case WM_TIMER: qz_gui_timer(static_cast<uint64_t>(wparam)); return 0;
        // Can arrive while CreateWindowExW is still running, before the canvas exists; the null
        // check in qz_backend_place_canvas covers a call made then.
        case WM_SIZE: qz_gui_resized(LOWORD(lparam), HIWORD(lparam)); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_DESTROY:
            qz_gui_window_destroyed();
            // The handles are cleared only if they still refer to this window, so the end of
            // another window of the class cannot wipe them.
            if (hwnd == g_main_hwnd) {
                g_main_hwnd = nullptr;
                g_canvas_hwnd = nullptr;
            }
            PostQuitMessage(0);
            return 0;
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// Registering a class a second time fails harmlessly; the first registration stays.
void register_classes(HICON icon) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW main_class = {};
    main_class.cbSize = sizeof main_class;
    main_class.lpfnWndProc = qz_main_proc;
    main_class.hInstance = instance;
    main_class.hIcon = icon;
    main_class.hIconSm = icon;
    main_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    main_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    main_class.lpszClassName = MAIN_CLASS;
    RegisterClassExW(&main_class);

    // No background brush is set, since painting fills the whole canvas itself.
    WNDCLASSEXW canvas_class = {};
    canvas_class.cbSize = sizeof canvas_class;
    canvas_class.lpfnWndProc = qz_canvas_proc;
    canvas_class.hInstance = instance;
    canvas_class.hCursor = main_class.hCursor;
    canvas_class.lpszClassName = CANVAS_CLASS;
    RegisterClassExW(&canvas_class);
}

const wchar_t* control_class(qz_control_kind kind) {
    switch (kind) {
        case qz_control_kind::label: return L"STATIC";
        case qz_control_kind::input: return L"EDIT";
        case qz_control_kind::button: return L"BUTTON";
    }
    return L"STATIC";
}

// WS_CLIPSIBLINGS keeps overlapping siblings, such as the canvas and a button, from drawing over
// each other. ES_AUTOHSCROLL lets an input take text wider than its box.
DWORD control_style(qz_control_kind kind) {
    DWORD extra = kind == qz_control_kind::input ? WS_BORDER | ES_AUTOHSCROLL : 0;
    return extra | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
}

// Changes only the stacking order; the flags make Windows ignore the zero position and size.
void raise(HWND hwnd) { SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

}  // namespace

bool qz_backend_open_window(const std::string& title, int w, int h, qz_native* window, qz_native* canvas,
                            std::string* error) {
    HICON icon = find_icon();
    register_classes(icon);

    // Turns the wanted client size into an outer size. If the frame takes 8 pixels at the left,
    // right and bottom and 31 at the top, 800 by 600 becomes {-8, -31, 808, 608}, so the window is
    // created 816 by 639.
    RECT outer = {0, 0, w, h};
    AdjustWindowRect(&outer, MAIN_STYLE, FALSE);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND main_hwnd =
        CreateWindowExW(0, MAIN_CLASS, qz_win_widen(title).c_str(), MAIN_STYLE | WS_VISIBLE | WS_CLIPCHILDREN,
                        CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                        nullptr, instance, nullptr);
    if (!main_hwnd) {
        *error = "Failed to create Win32 window";
        return false;
    }
    g_main_hwnd = main_hwnd;
    SendMessageW(main_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(main_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    g_canvas_hwnd = CreateWindowExW(0, CANVAS_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, w, h,
                                    main_hwnd, nullptr, instance, nullptr);
    *window = main_hwnd;
    *canvas = g_canvas_hwnd;
    return true;
}

// DestroyWindow delivers WM_DESTROY before it returns, so by then both handles are null and a quit
// request is waiting in the queue.
void qz_backend_close_window() {
    if (g_main_hwnd) DestroyWindow(g_main_hwnd);
}

// Removes the quit request a closed window leaves behind, which would otherwise end the next
// message loop at once. Other messages stay queued, and with no request waiting nothing happens.
void qz_backend_discard_quit() {
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

void qz_backend_place_canvas(int x, int y, int w, int h) {
    if (!g_canvas_hwnd) return;
    MoveWindow(g_canvas_hwnd, x, y, w, h, TRUE);
    InvalidateRect(g_canvas_hwnd, nullptr, FALSE);
}

// Only marks the canvas as out of date. WM_PAINT comes once the queue has nothing more pressing,
// so many calls in a row lead to a single repaint.
void qz_backend_invalidate_canvas() {
    if (g_canvas_hwnd) InvalidateRect(g_canvas_hwnd, nullptr, FALSE);
}

// Key messages go to the window with the focus. A clicked button takes it, so qz_gui_command calls
// this afterwards to bring keys back to qz_main_proc.
void qz_backend_focus_window() {
    if (g_main_hwnd) SetFocus(g_main_hwnd);
}

qz_native qz_backend_create_control(qz_control_kind kind, const std::string& text, int x, int y, int w, int h,
                                    int64_t id) {
    if (!g_main_hwnd) return nullptr;
    // For a child window the menu argument carries the control's id, which comes back in
    // WM_COMMAND.
    HWND hwnd = CreateWindowExW(0, control_class(kind), qz_win_widen(text).c_str(), control_style(kind), x, y, w, h,
                                g_main_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (hwnd) raise(hwnd);
    return hwnd;
}

void qz_backend_raise_control(qz_native control) {
    if (control) raise(as_hwnd(control));
}

bool qz_backend_handle_alive(qz_native handle) { return handle && IsWindow(as_hwnd(handle)); }

bool qz_backend_get_text(qz_native handle, std::string* text) {
    HWND hwnd = as_hwnd(handle);
    if (!qz_backend_handle_alive(handle)) return false;
    // The length leaves out the closing NUL, hence the extra character, and it may be more than
    // the real text, so the buffer is cut to what was copied. For "abc" the buffer holds 4 and is
    // cut to 3.
    int length = GetWindowTextLengthW(hwnd);
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(hwnd, buffer.data(), length + 1);
    buffer.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    *text = qz_win_narrow(buffer);
    return true;
}

bool qz_backend_set_text(qz_native handle, const std::string& text) {
    return qz_backend_handle_alive(handle) && SetWindowTextW(as_hwnd(handle), qz_win_widen(text).c_str());
}

// The timer belongs to the main window and reports through WM_TIMER with this id; starting one
// with an id already in use replaces it.
bool qz_backend_start_timer(uint64_t id, int ms) {
    return g_main_hwnd && SetTimer(g_main_hwnd, static_cast<UINT_PTR>(id), static_cast<UINT>(ms), nullptr);
}

void qz_backend_kill_timer(uint64_t id) {
    if (g_main_hwnd) KillTimer(g_main_hwnd, static_cast<UINT_PTR>(id));
}

// Handles whatever is queued and returns without waiting; true means a quit request was met.
bool qz_backend_pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Post it again so that a later gui_start loop ends at once.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return true;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return false;
}

void qz_backend_run_loop() {
    // Ctrl-C signals the interrupt event: the wait wakes on it and the loop
    // ends, so that gui_start stops like any statement.
    HANDLE interrupt = static_cast<HANDLE>(qz_os_interrupt_event());
    // With no interrupt event the count is 0, and the wait below wakes for messages alone.
    DWORD handles = interrupt ? 1 : 0;
    MSG msg;
    while (!qz_os_interrupt_pending()) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // MWMO_INPUTAVAILABLE makes the wait return for input that is already queued, even if
            // an earlier peek has seen it; without it the loop could sleep with messages pending.
            // After waking, the loop tests the interrupt again before taking a message.
            DWORD woken = MsgWaitForMultipleObjectsEx(handles, &interrupt, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woken == WAIT_FAILED) return;
            continue;
        }
        // Here the quit request is used up, unlike in qz_backend_pump, which posts it again.
        if (msg.message == WM_QUIT) return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool qz_backend_show_console(bool show) { return qz_os_show_console(show); }
