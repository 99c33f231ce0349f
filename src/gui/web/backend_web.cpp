// The window layer in a web page: the window is a panel of the page, the
// canvas an HTML canvas painted from the shape list, controls are HTML
// elements placed above it. The page's script (web/gui.js) owns the elements
// and queues the user's events; this file drains that queue into the portable
// layer while the script runs, suspending (Asyncify) between checks so that
// the page stays live.
#include <emscripten.h>

#include <cstdlib>

#include "gui/backend.hpp"
#include "platform/os.hpp"

namespace {

// Handles are small numbers the page hands out; 0 is none.
qz_native to_native(int handle) { return reinterpret_cast<qz_native>(static_cast<intptr_t>(handle)); }
int from_native(qz_native handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

int g_window = 0;  // the page's handle of the open window
bool g_quit_posted = false;
bool g_canvas_dirty = false;

enum event_kind { EV_NONE = 0, EV_KEY_DOWN, EV_KEY_UP, EV_CLICK, EV_COMMAND, EV_TIMER, EV_RESIZED, EV_CLOSED };

}  // namespace

// EM_JS bodies are JavaScript, which clang-format would rewrite as C++ (=== into == =).
// clang-format off
EM_JS(int, qz_js_open_window, (const char* title, int w, int h), {
    return Module.qzGui.openWindow(UTF8ToString(title), w, h);
});
// clang-format on
// clang-format off
EM_JS(void, qz_js_close_window, (), { Module.qzGui.closeWindow(); });
EM_JS(void, qz_js_place_canvas, (int x, int y, int w, int h), { Module.qzGui.placeCanvas(x, y, w, h); });
EM_JS(void, qz_js_focus, (), { Module.qzGui.focus(); });
EM_JS(int, qz_js_create_control, (int kind, const char* text, int x, int y, int w, int h, double id), {
    return Module.qzGui.createControl(kind, UTF8ToString(text), x, y, w, h, id);
});
// clang-format on
// clang-format off
EM_JS(void, qz_js_raise_control, (int handle), { Module.qzGui.raiseControl(handle); });
EM_JS(int, qz_js_alive, (int handle), { return Module.qzGui.alive(handle) ? 1 : 0; });
EM_JS(char*, qz_js_get_text, (int handle), {
    const text = Module.qzGui.getText(handle);
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// clang-format on
// clang-format off
EM_JS(int, qz_js_set_text, (int handle, const char* text), {
    return Module.qzGui.setText(handle, UTF8ToString(text)) ? 1 : 0;
});
// clang-format on
// clang-format off
EM_JS(int, qz_js_start_timer, (double id, int ms), { return Module.qzGui.startTimer(id, ms) ? 1 : 0; });
EM_JS(void, qz_js_kill_timer, (double id), { Module.qzGui.killTimer(id); });
// The next queued event into out[0..2]: kind, then its numbers; EV_NONE when the queue is empty.
EM_JS(int, qz_js_next_event, (double* out), {
    const ev = Module.qzGui.nextEvent();
    if (!ev) return 0;
    HEAPF64[(out >> 3)] = ev[1] || 0;
    HEAPF64[(out >> 3) + 1] = ev[2] || 0;
    return ev[0];
});
// clang-format on
// clang-format off
EM_JS(void, qz_js_begin_paint, (int background), { Module.qzGui.beginPaint(background); });
EM_JS(void, qz_js_paint_shape, (int kind, int x1, int y1, int x2, int y2, int fill, int outline, int has_fill,
                                int pen, const char* text), {
    Module.qzGui.paintShape(kind, x1, y1, x2, y2, fill, outline, has_fill, pen, text ? UTF8ToString(text) : "");
});
// clang-format on

namespace {

void paint_canvas() {
    if (!g_canvas_dirty) return;
    g_canvas_dirty = false;
    qz_js_begin_paint(static_cast<int>(qz_gui_canvas_background()));
    for (const qz_shape& s : qz_gui_shapes())
        qz_js_paint_shape(s.kind, s.x1, s.y1, s.x2, s.y2, static_cast<int>(s.fill), static_cast<int>(s.outline),
                          s.has_fill, s.pen_width > 0 ? s.pen_width : 1,
                          s.kind == QZ_SHAPE_TEXT ? s.text.c_str() : nullptr);
}

// Hands every queued event to the portable layer, then paints what they changed.
void dispatch_events() {
    double args[2];
    while (int kind = qz_js_next_event(args)) {
        switch (kind) {
            case EV_KEY_DOWN: qz_gui_key_down(static_cast<unsigned>(args[0])); break;
            case EV_KEY_UP: qz_gui_key_up(static_cast<unsigned>(args[0])); break;
            case EV_CLICK: qz_gui_canvas_click(static_cast<int>(args[0]), static_cast<int>(args[1])); break;
            case EV_COMMAND: qz_gui_command(static_cast<int64_t>(args[0])); break;
            case EV_TIMER: qz_gui_timer(static_cast<uint64_t>(args[0])); break;
            case EV_RESIZED: qz_gui_resized(static_cast<int>(args[0]), static_cast<int>(args[1])); break;
            case EV_CLOSED:
                g_window = 0;
                qz_gui_window_destroyed();
                g_quit_posted = true;
                break;
            default: break;
        }
        if (qz_os_interrupt_pending()) return;
    }
    paint_canvas();
}

}  // namespace

bool qz_backend_open_window(const std::string& title, int w, int h, qz_native* window, qz_native* canvas,
                            std::string*) {
    // The page hands out the window's handle and the next number for its canvas.
    g_window = qz_js_open_window(title.c_str(), w, h);
    *window = to_native(g_window);
    *canvas = to_native(g_window + 1);
    g_canvas_dirty = true;
    return true;
}

void qz_backend_close_window() {
    if (!g_window || !qz_js_alive(g_window)) return;
    qz_js_close_window();
    g_window = 0;
    qz_gui_window_destroyed();
    g_quit_posted = true;
}

void qz_backend_discard_quit() { g_quit_posted = false; }

void qz_backend_place_canvas(int x, int y, int w, int h) {
    qz_js_place_canvas(x, y, w, h);
    g_canvas_dirty = true;
    paint_canvas();
}

void qz_backend_invalidate_canvas() { g_canvas_dirty = true; }

void qz_backend_focus_window() { qz_js_focus(); }

qz_native qz_backend_create_control(qz_control_kind kind, const std::string& text, int x, int y, int w, int h,
                                    int64_t id) {
    return to_native(qz_js_create_control(static_cast<int>(kind), text.c_str(), x, y, w, h, static_cast<double>(id)));
}

void qz_backend_raise_control(qz_native control) { qz_js_raise_control(from_native(control)); }

bool qz_backend_handle_alive(qz_native handle) { return handle && qz_js_alive(from_native(handle)); }

bool qz_backend_get_text(qz_native handle, std::string* text) {
    char* raw = qz_js_get_text(from_native(handle));
    if (!raw) return false;
    *text = raw;
    std::free(raw);
    return true;
}

bool qz_backend_set_text(qz_native handle, const std::string& text) {
    return qz_js_set_text(from_native(handle), text.c_str());
}

bool qz_backend_start_timer(uint64_t id, int ms) { return qz_js_start_timer(static_cast<double>(id), ms); }

void qz_backend_kill_timer(uint64_t id) { qz_js_kill_timer(static_cast<double>(id)); }

bool qz_backend_pump() {
    dispatch_events();
    return g_quit_posted;
}

void qz_backend_run_loop() {
    for (;;) {
        dispatch_events();
        if (g_quit_posted || qz_os_interrupt_pending()) break;
        emscripten_sleep(10);
    }
    g_quit_posted = false;
}

namespace {

qz_dialog_result no_dialogs() {
    qz_dialog_result result;
    result.outcome = qz_dialog_outcome::failed;
    result.error = "File dialogs need the desktop program; the web playground has none";
    return result;
}

}  // namespace

qz_dialog_result qz_backend_pick_file(bool) { return no_dialogs(); }
qz_dialog_result qz_backend_save_file() { return no_dialogs(); }
qz_dialog_result qz_backend_pick_folder() { return no_dialogs(); }

bool qz_backend_show_console(bool) { return false; }
