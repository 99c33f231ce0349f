// The native window layer beneath the portable GUI state.
//
// The portable layer (src/gui/*.cpp) owns every table: shapes, widgets,
// timers, handlers, layout, and all argument handling. A backend (fltk/ on
// Linux, win32/ on Windows) only creates native objects, paints the canvas
// from the shape list, delivers events back through the qz_gui_* entry points
// at the bottom of this file, and pumps. There is at most one main window.
//
// Handles are opaque to the portable layer: a backend hands out whatever
// identifies its native object (an HWND, a token) and must be able to tell
// later whether it still names a live object. A backend never aborts the
// process; failures come back as false or as error text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using qz_native = void*;

// A colour as 0x00BBGGRR (the Windows COLORREF layout).
using qz_color = uint32_t;
constexpr qz_color qz_rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xff) | (g & 0xff) << 8 | (b & 0xff) << 16;
}
constexpr unsigned qz_color_r(qz_color c) { return c & 0xff; }
constexpr unsigned qz_color_g(qz_color c) { return (c >> 8) & 0xff; }
constexpr unsigned qz_color_b(qz_color c) { return (c >> 16) & 0xff; }

enum qz_shape_kind : int32_t { QZ_SHAPE_RECT = 0, QZ_SHAPE_ELLIPSE = 1, QZ_SHAPE_LINE = 2, QZ_SHAPE_TEXT = 3 };

// One retained drawing command, in canvas pixels. Rectangles and ellipses fill
// the box (x1, y1)-(x2, y2); a line runs from (x1, y1) to (x2, y2); text has its
// top-left corner at (x1, y1), in the outline colour and the default font.
struct qz_shape {
    qz_shape_kind kind = QZ_SHAPE_RECT;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    qz_color fill = 0;
    qz_color outline = 0;  // also the line and text colour
    bool has_fill = false;
    int32_t pen_width = 1;  // painted as 1 when 0 or less
    std::string text;
};

enum class qz_control_kind { label, input, button };

enum class qz_dialog_outcome { chosen, cancelled, failed };

struct qz_dialog_result {
    qz_dialog_outcome outcome = qz_dialog_outcome::cancelled;
    std::vector<std::string> paths;  // chosen: one path, or several for a multiple pick
    unsigned long error_code = 0;    // failed: the native error code for the standard message
    std::string error;               // failed: replaces the standard message when not empty
};

// ---- implemented by each backend --------------------------------------------------

// Opens the main window with a client area of w by h and a canvas child at (0, 0)
// of the same size, shown at once. *canvas is null when only the canvas failed.
// False with *error (the whole runtime message) when no window could be made.
bool qz_backend_open_window(const std::string& title, int w, int h, qz_native* window, qz_native* canvas,
                            std::string* error);
// Destroys the main window if there is one. The destroy handling runs before
// this returns: qz_gui_window_destroyed is called and a quit request is posted.
void qz_backend_close_window();
// Drops a pending quit request (the one left by replacing a window), so that a
// following loop does not end at once.
void qz_backend_discard_quit();

// Moves and sizes the canvas, then repaints it. No effect without a canvas.
void qz_backend_place_canvas(int x, int y, int w, int h);
// Marks the canvas for repainting; painting happens when events are dispatched.
void qz_backend_invalidate_canvas();
// Gives the keyboard focus to the main window (so key events reach it).
void qz_backend_focus_window();

// A native control on the main window with control identifier `id`, placed in
// client pixels and kept above the canvas. Null when it could not be made.
qz_native qz_backend_create_control(qz_control_kind kind, const std::string& text, int x, int y, int w, int h,
                                    int64_t id);
// Puts a control back above the canvas in the sibling order.
void qz_backend_raise_control(qz_native control);

// Whether the handle (main window, canvas or control) still names a live object.
bool qz_backend_handle_alive(qz_native handle);
// The text of a live window or control: an input's content, a caption, the title.
bool qz_backend_get_text(qz_native handle, std::string* text);
bool qz_backend_set_text(qz_native handle, const std::string& text);

// A one-shot system timer on the main window; it fires by calling qz_gui_timer(id).
bool qz_backend_start_timer(uint64_t id, int ms);
void qz_backend_kill_timer(uint64_t id);

// Dispatches every pending event without blocking. True when the quit request was
// among them; the request then stays pending so that a later loop ends at once.
bool qz_backend_pump();
// Dispatches events until the quit request arrives (consuming it) or the event
// source fails.
void qz_backend_run_loop();

// Modal dialogs, owned by the main window when it is active.
qz_dialog_result qz_backend_pick_file(bool multiple);
qz_dialog_result qz_backend_save_file();
qz_dialog_result qz_backend_pick_folder();

// Shows or hides the process's console window; false when there is none.
bool qz_backend_show_console(bool show);

// ---- implemented by the portable layer, called by the backends ----------------------

// The drawing to paint, in order, and the canvas background.
const std::vector<qz_shape>& qz_gui_shapes();
qz_color qz_gui_canvas_background();

// Key codes are Windows virtual-key codes on every platform. Automatic repeats
// of a held key are filtered out by the backend: only the first press arrives.
void qz_gui_key_down(unsigned vk);
void qz_gui_key_up(unsigned vk);
// A left click on the canvas at canvas pixels (x, y).
void qz_gui_canvas_click(int x, int y);
// A button with this control identifier was pressed.
void qz_gui_command(int64_t control_id);
// The timer with this identifier fired; the backend has not killed it.
void qz_gui_timer(uint64_t id);
// The main window's client area now measures w by h.
void qz_gui_resized(int w, int h);
// The main window is being destroyed (by the user or qz_backend_close_window).
void qz_gui_window_destroyed();
