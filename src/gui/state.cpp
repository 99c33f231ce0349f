// The main window, its canvas and the retained drawing.
#include <cctype>
#include <cstdlib>

#include "gui/gui.hpp"
#include "interp/host.hpp"

// Holds the one GUI state of the process and changes it for script calls and for events coming
// from the backend. Drawing only extends the retained shape list and marks the canvas dirty; the
// backend reads the list back through qz_gui_shapes when it paints. Opening a window closes the
// old one, resets the state and then installs the event pump in the host. When the backend reports
// the window destroyed, the same cleanup runs and the pump is taken out again.
qz_gui_state g_gui;

namespace {

struct named_color {
    const char* name;
    qz_color color;
};

const named_color COLOR_NAMES[] = {
    {"black", qz_rgb(15, 15, 20)},    {"white", qz_rgb(250, 250, 250)},   {"red", qz_rgb(235, 64, 52)},
    {"green", qz_rgb(46, 204, 113)},  {"blue", qz_rgb(52, 152, 219)},     {"cyan", qz_rgb(0, 229, 255)},
    {"yellow", qz_rgb(241, 196, 15)}, {"magenta", qz_rgb(187, 107, 217)}, {"purple", qz_rgb(187, 107, 217)},
    {"orange", qz_rgb(243, 156, 18)}, {"gray", qz_rgb(149, 165, 166)},    {"grey", qz_rgb(149, 165, 166)},
};

// Only this many bytes of a colour name are looked at.
constexpr size_t COLOR_NAME_MAX = 63;

// "#RRGGBB", read as far as the digits are hexadecimal.
qz_color parse_hex_color(const std::string& text) {
    // Skips the '#'; strtoul stops at the first non-hexadecimal character, so "#12zz34" reads as
    // 0x12 and gives red 0, green 0, blue 18.
    unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
    return qz_rgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void mark_canvas_dirty() {
    if (g_gui.canvas) qz_backend_invalidate_canvas();
}

// The wait statement pumps window events through the interpreter's host while a window exists.
void install_pump(bool window_open) {
    // Changes a copy of the whole host, so its other members keep their values when it is
    // installed again.
    qz_host host = qz_current_host();
    host.pump_events = window_open ? qz_gui_pump_events : nullptr;
    qz_install_host(host);
}

void release_handlers() {
    g_gui.on_key.reset();
    g_gui.on_key_up.reset();
    g_gui.on_click.reset();
}

}  // namespace

qz_color qz_parse_color(const std::string* text, qz_color fallback) {
    if (!text || text->empty()) return fallback;
    // Only the seven-character form counts as hexadecimal: "#FFF" goes on to the name table,
    // matches nothing and gives the fallback.
    if (text->size() == 7 && (*text)[0] == '#') return parse_hex_color(*text);
    std::string lower = text->substr(0, COLOR_NAME_MAX);
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const named_color& entry : COLOR_NAMES)
        if (lower == entry.name) return entry.color;
    return fallback;
}

qz_value qz_add_shape(qz_shape shape, qz_error& err) {
    // Tested before the append, so the 4096th shape still succeeds and returns 4096, while the
    // next one fails and leaves the list unchanged.
    if (g_gui.shapes.size() >= QZ_MAX_SHAPES) {
        qz_runtime_error(err, "Canvas shape limit reached");
        return {};
    }
    g_gui.shapes.push_back(std::move(shape));
    mark_canvas_dirty();
    return qz_make_number(static_cast<double>(g_gui.shapes.size()));
}

void qz_clear_shapes() {
    g_gui.shapes.clear();
    mark_canvas_dirty();
}

void qz_cleanup_gui_resources() {
    g_gui.shapes.clear();
    release_handlers();
    g_gui.widgets.clear();
    for (qz_timer& timer : g_gui.timers) {
        if (!timer.active) continue;
        // Native timers are killed only while a window is recorded, so callers must run this
        // cleanup before they clear win.
        if (g_gui.win) qz_backend_kill_timer(timer.id);
        timer.active = false;
        timer.callback.reset();
    }
}

qz_value qz_gui_open_window(qz_interpreter* interp, const std::string& title, int w, int h, qz_error& err) {
    g_gui.interp = interp;
    if (g_gui.win) qz_backend_close_window();
    // The quit request of an earlier window, replaced here or closed before,
    // would end the next gui_start at once and stop the pump of waits.
    qz_backend_discard_quit();
    g_gui.quit_pending = false;
    // Needed even if closing the old window has already cleaned up: shapes can be added with no
    // window open, and they must not carry over.
    qz_cleanup_gui_resources();
    g_gui.next_widget_y = QZ_WIDGET_TOP;
    g_gui.canvas_auto_fill = true;
    g_gui.win_w = w;
    g_gui.win_h = h;
    qz_native window = nullptr, canvas = nullptr;
    std::string error;
    // The canvas size is set first: painting during creation reads it.
    g_gui.canvas_w = w;
    g_gui.canvas_h = h;
    if (!qz_backend_open_window(title, w, h, &window, &canvas, &error)) {
        qz_runtime_error(err, error);
        return {};
    }
    g_gui.win = window;
    g_gui.canvas = canvas;
    install_pump(true);
    return qz_make_gui("window", window);
}

void qz_gui_close_window() {
    if (g_gui.win) qz_backend_close_window();
    g_gui.win = nullptr;
    g_gui.canvas = nullptr;
}

qz_value qz_gui_set_canvas(bool fixed, int x, int y, int w, int h) {
    // Pinning lasts until the next window is opened; an unpinned size is replaced at the next
    // resize.
    if (fixed) g_gui.canvas_auto_fill = false;
    g_gui.canvas_w = w;
    g_gui.canvas_h = h;
    if (g_gui.canvas) qz_backend_place_canvas(x, y, w, h);
    return qz_make_gui("canvas", g_gui.canvas);
}

// ---- called by the backend -----------------------------------------------------------

const std::vector<qz_shape>& qz_gui_shapes() { return g_gui.shapes; }

qz_color qz_gui_canvas_background() { return g_gui.canvas_bg; }

void qz_gui_resized(int w, int h) {
    g_gui.win_w = w;
    g_gui.win_h = h;
    // The window size above is recorded even for a pinned canvas, which itself stays as it was
    // placed.
    if (!g_gui.canvas || !g_gui.canvas_auto_fill) return;
    qz_backend_place_canvas(0, 0, w, h);
    g_gui.canvas_w = w;
    g_gui.canvas_h = h;
    // Controls lie over the canvas, so they are raised again after it is placed; those without a
    // native handle are skipped.
    for (const qz_widget& widget : g_gui.widgets)
        if (widget.handle) qz_backend_raise_control(widget.handle);
    qz_backend_invalidate_canvas();
}

void qz_gui_window_destroyed() {
    // Must come before win is cleared, or the active timers would be dropped here without being
    // killed in the backend.
    qz_cleanup_gui_resources();
    g_gui.win = nullptr;
    g_gui.canvas = nullptr;
    install_pump(false);
}
