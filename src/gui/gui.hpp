// The portable GUI state: one main window with a canvas, the retained shape
// list, the widget and timer tables, the three event handlers and the
// interpreter their callbacks run in. It is process-wide, not per interpreter,
// and lives above the native backend (gui/backend.hpp), which only creates,
// paints and pumps. The builtins read their arguments and call in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/value.hpp"
#include "gui/backend.hpp"

struct qz_interpreter;

constexpr size_t QZ_MAX_SHAPES = 4096;
constexpr size_t QZ_MAX_WIDGETS = 128;
constexpr size_t QZ_MAX_TIMERS = 128;

constexpr int QZ_DEFAULT_WIN_W = 640;
constexpr int QZ_DEFAULT_WIN_H = 480;
constexpr int QZ_WIDGET_X = 12;    // left edge of automatically placed controls
constexpr int QZ_WIDGET_TOP = 12;  // top of the first automatically placed control

struct qz_widget {
    int64_t id = 0;
    qz_native handle = nullptr;        // null when the native control could not be made
    std::optional<qz_value> callback;  // buttons only
};

struct qz_timer {
    uint64_t id = 0;
    std::optional<qz_value> callback;
    bool active = false;
};

struct qz_gui_state {
    qz_native win = nullptr;
    qz_native canvas = nullptr;
    qz_interpreter* interp = nullptr;  // callbacks run here; not owned
    // Handlers are optional rather than none: a script may set none itself, and
    // calling that must report the call error like any other non-function.
    std::optional<qz_value> on_key, on_key_up, on_click;
    int win_w = QZ_DEFAULT_WIN_W, win_h = QZ_DEFAULT_WIN_H;
    int canvas_w = QZ_DEFAULT_WIN_W, canvas_h = QZ_DEFAULT_WIN_H;
    qz_color canvas_bg = qz_rgb(24, 24, 32);
    bool canvas_auto_fill = true;  // the canvas follows the window's client size
    std::vector<qz_shape> shapes;
    std::vector<qz_widget> widgets;
    int64_t next_ctrl_id = 1001;  // never reset
    int next_widget_y = QZ_WIDGET_TOP;
    qz_timer timers[QZ_MAX_TIMERS];
    uint64_t next_timer_id = 1;  // never reused during the process
    bool quit_pending = false;   // the pump has seen the quit request
};

extern qz_gui_state g_gui;

// ---- colours and shapes -------------------------------------------------------------

// A "#RRGGBB" text or a colour name (case-insensitive); `fallback` for an absent,
// empty or unknown text.
qz_color qz_parse_color(const std::string* text, qz_color fallback);

// Appends a shape and returns the new count as a number; fails with "Canvas shape
// limit reached" when the list is full. Works without a window.
qz_value qz_add_shape(qz_shape shape, qz_error& err);
void qz_clear_shapes();

// ---- window and canvas --------------------------------------------------------------

// Replaces any main window with a new one, after clearing every drawing,
// handler, widget and timer. Returns the GUI value "window".
qz_value qz_gui_open_window(qz_interpreter* interp, const std::string& title, int w, int h, qz_error& err);
// Destroys the main window, if any.
void qz_gui_close_window();
// Sizes (and with `fixed`, pins) the canvas; returns the GUI value "canvas".
qz_value qz_gui_set_canvas(bool fixed, int x, int y, int w, int h);
// Empties the shapes, handlers, widgets and timers (on destroy and at a new window).
void qz_cleanup_gui_resources();

// ---- widgets ---------------------------------------------------------------------------

// Where a new control goes: automatically stacked, or at explicit coordinates.
// A null coordinate (or one that is not a number) takes its default; an explicit
// y that is not a number puts the control at the automatic y without advancing it.
struct qz_control_place {
    bool explicit_xy = false;
    const qz_value* x = nullptr;
    const qz_value* y = nullptr;
    const qz_value* w = nullptr;
    const qz_value* h = nullptr;
};

// Makes a label, input or button and records it; returns the GUI value "widget".
qz_value qz_gui_add_control(qz_control_kind kind, const std::string& text, const qz_control_place& place,
                            const qz_value* callback, qz_error& err);

// ---- events, callbacks and timers ---------------------------------------------------------

// The key's name by Windows virtual-key code: "Return", "a", "7", "Key_16" ...
std::string qz_key_name(unsigned vk);
// Calls a handler in the GUI interpreter; an error is printed to standard error
// and the GUI carries on. Nothing happens without a handler or an interpreter.
void qz_invoke_gui_cb(const std::optional<qz_value>& callback, const qz_value* args, size_t argc);
// Schedules a one-shot timer and returns its identifier as a number.
qz_value qz_gui_after(double ms, const qz_value& callback, qz_error& err);
// Runs the event loop until the window closes; fails without a window.
bool qz_gui_run(qz_interpreter* interp, qz_error& err);
// Handles pending events without blocking (the wait statement calls it).
void qz_gui_pump_events();
