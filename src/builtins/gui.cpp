// GUI builtins: the window, the canvas and drawing, event handlers, timers,
// the event loop and the console window. The state they change lives in gui/.
#include <optional>

#include "builtins/args.hpp"
#include "core/render.hpp"
#include "gui/gui.hpp"

namespace {

// Gives scripts their window, canvas, drawing, input and timer calls. Arguments are checked,
// numbers become 32-bit coordinates and missing options get defaults before the work passes to the
// GUI layer. Drawing calls build a shape and add it to the shared shape list, while handler calls
// store script values in g_gui, which also holds the canvas background and the interpreter last
// recorded. A script normally sets these up and then calls gui_start, which runs the event loop.
// The usage texts serve both the table and the argument checks.
constexpr const char* DRAW_RECT_USAGE = "draw_rect(x, y, w, h, [color]) expects 4 numbers and optional color";
constexpr const char* DRAW_OVAL_USAGE = "draw_oval(x, y, w, h, [color]) expects 4 numbers";
constexpr const char* DRAW_CIRCLE_USAGE = "draw_circle(cx, cy, r, [color]) expects 3 numbers";
constexpr const char* DRAW_LINE_USAGE = "draw_line(x1, y1, x2, y2, [color], [width]) expects 4 numbers";
constexpr const char* DRAW_TEXT_USAGE = "draw_text(x, y, text, [color]) expects x, y, and text";
constexpr const char* ON_KEY_USAGE = "on_key(fn) expects 1 function";
constexpr const char* ON_KEY_UP_USAGE = "on_key_up(fn) expects 1 function";
constexpr const char* ON_CLICK_USAGE = "on_click(fn) expects 1 function";
constexpr const char* AFTER_USAGE = "after(ms, fn) expects milliseconds and a function";
constexpr const char* GUI_TERMINAL_USAGE = "gui_terminal(show) expects true or false";

// These colours apply when the colour argument is absent or not text; a wrong kind of colour is
// therefore not an error.
const qz_color DEFAULT_RECT_FILL = qz_rgb(0, 229, 255);
const qz_color DEFAULT_OVAL = qz_rgb(46, 204, 113);
const qz_color DEFAULT_CIRCLE = qz_rgb(241, 196, 15);
const qz_color DEFAULT_INK = qz_rgb(255, 255, 255);
constexpr int DEFAULT_LINE_WIDTH = 2;

// Argument i when it is text; null when absent or of another kind (the default stays).
const std::string* optional_text(const qz_value* args, size_t argc, size_t i) {
    return i < argc && args[i].is_text() ? &args[i].text() : nullptr;
}

// Clamps instead of casting, because converting a double outside the int32 range is undefined in
// C++. For example, 3000000000 becomes 2147483647.
int32_t coord(const qz_value& v) { return qz_saturate_int32(v.num()); }

qz_value qz_builtin_gui_window(qz_interpreter* interp, const qz_value* args, size_t argc, qz_error& err) {
    // Each option is judged on its own and a wrong kind falls back silently: ("Demo", "wide", 300)
    // keeps the default width but uses 300 as the height.
    std::string title = argc > 0 && args[0].is_text() ? args[0].text() : "Quazelle Window";
    int w = argc > 1 && args[1].is_number() ? coord(args[1]) : QZ_DEFAULT_WIN_W;
    int h = argc > 2 && args[2].is_number() ? coord(args[2]) : QZ_DEFAULT_WIN_H;
    // The current background is the fallback, so leaving the colour out keeps what an earlier call
    // chose. It is set before the window opens and stays set even if opening fails.
    if (const std::string* bg = optional_text(args, argc, 3)) g_gui.canvas_bg = qz_parse_color(bg, g_gui.canvas_bg);
    return qz_gui_open_window(interp, title, w, h, err);
}

qz_value qz_builtin_gui_close(qz_interpreter*, const qz_value*, size_t, qz_error&) {
    qz_gui_close_window();
    return qz_make_number(1);
}

// Reads n arguments without knowing how many there are, so the caller must test argc first. Unlike
// qz_args_all_numbers it reports no error, which lets gui_canvas try one argument form after
// another.
bool first_numbers(const qz_value* args, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!args[i].is_number()) return false;
    return true;
}

qz_value qz_builtin_gui_canvas(qz_interpreter*, const qz_value* args, size_t argc, qz_error&) {
    // Starts from the window's size at the origin; fixed stays false unless one of the numeric
    // forms below matches.
    int x = 0, y = 0, w = g_gui.win_w, h = g_gui.win_h;
    bool fixed = false;
    // Exactly two numbers are a size, so (300, 200) gives a 300 by 200 canvas at (0, 0). Four
    // leading numbers are position and size, and further arguments may follow.
    if (argc == 2 && first_numbers(args, 2)) {
        w = coord(args[0]);
        h = coord(args[1]);
        fixed = true;
    } else if (argc >= 4 && first_numbers(args, 4)) {
        x = coord(args[0]);
        y = coord(args[1]);
        w = coord(args[2]);
        h = coord(args[3]);
        fixed = true;
    }
    // The colour is looked for in the last argument, as its index depends on the form used. The
    // argc test must come first: with no arguments, argc - 1 would wrap round to a huge index.
    if (const std::string* bg = argc > 0 ? optional_text(args, argc, argc - 1) : nullptr)
        g_gui.canvas_bg = qz_parse_color(bg, g_gui.canvas_bg);
    return qz_gui_set_canvas(fixed, x, y, w, h);
}

qz_value qz_builtin_canvas_width(qz_interpreter*, const qz_value*, size_t, qz_error&) {
    return qz_make_number(g_gui.canvas_w);
}

qz_value qz_builtin_canvas_height(qz_interpreter*, const qz_value*, size_t, qz_error&) {
    return qz_make_number(g_gui.canvas_h);
}

// A filled, outlined shape in the box (x, y)-(x + w, y + h).
qz_shape box_shape(qz_shape_kind kind, int32_t x, int32_t y, int32_t w, int32_t h, qz_color fill, qz_color outline) {
    qz_shape s;
    s.kind = kind;
    s.x1 = x;
    s.y1 = y;
    // Shapes store two corners, not a size: x = 10 with w = 30 gives x2 = 40.
    s.x2 = x + w;
    s.y2 = y + h;
    s.fill = fill;
    s.outline = outline;
    s.has_fill = true;
    return s;
}

qz_value qz_builtin_draw_rect(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 4, err, DRAW_RECT_USAGE)) return {};
    qz_color fill = qz_parse_color(optional_text(args, argc, 4), DEFAULT_RECT_FILL);
    // A sixth argument sets the outline. Without it the fill colour is reused, so the fill has to
    // be resolved first.
    qz_color outline = qz_parse_color(optional_text(args, argc, 5), fill);
    return qz_add_shape(box_shape(QZ_SHAPE_RECT, coord(args[0]), coord(args[1]), coord(args[2]), coord(args[3]), fill,
                                  outline),
                        err);
}

// Takes the bounding box of the ellipse, not its centre; one colour serves for fill and outline.
qz_value qz_builtin_draw_oval(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 4, err, DRAW_OVAL_USAGE)) return {};
    qz_color color = qz_parse_color(optional_text(args, argc, 4), DEFAULT_OVAL);
    return qz_add_shape(box_shape(QZ_SHAPE_ELLIPSE, coord(args[0]), coord(args[1]), coord(args[2]), coord(args[3]),
                                  color, color),
                        err);
}

qz_value qz_builtin_draw_circle(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 3, err, DRAW_CIRCLE_USAGE)) return {};
    qz_color color = qz_parse_color(optional_text(args, argc, 3), DEFAULT_CIRCLE);
    int32_t cx = coord(args[0]), cy = coord(args[1]), r = coord(args[2]);
    // Turns centre and radius into a bounding box: centre (100, 80) with radius 20 gives a 40 by
    // 40 box at (80, 60), so its corners are (80, 60) and (120, 100).
    return qz_add_shape(box_shape(QZ_SHAPE_ELLIPSE, cx - r, cy - r, 2 * r, 2 * r, color, color), err);
}

qz_value qz_builtin_draw_line(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 4, err, DRAW_LINE_USAGE)) return {};
    qz_shape s;
    s.kind = QZ_SHAPE_LINE;
    s.x1 = coord(args[0]);
    s.y1 = coord(args[1]);
    s.x2 = coord(args[2]);
    s.y2 = coord(args[3]);
    s.fill = s.outline = qz_parse_color(optional_text(args, argc, 4), DEFAULT_INK);
    // The width is the sixth argument, so a script must pass something in the colour position to
    // reach it. A width that is not a number gives the default.
    s.pen_width = argc > 5 && args[5].is_number() ? coord(args[5]) : DEFAULT_LINE_WIDTH;
    return qz_add_shape(std::move(s), err);
}

qz_value qz_builtin_draw_text(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 2, err, DRAW_TEXT_USAGE)) return {};
    qz_shape s;
    s.kind = QZ_SHAPE_TEXT;
    s.x1 = coord(args[0]);
    s.y1 = coord(args[1]);
    s.fill = s.outline = qz_parse_color(optional_text(args, argc, 3), DEFAULT_INK);
    // Any kind of value is accepted here and drawn as its display text, so only x and y are
    // checked.
    s.text = qz_value_display(args[2]);
    return qz_add_shape(std::move(s), err);
}

qz_value qz_builtin_clear_canvas(qz_interpreter*, const qz_value*, size_t, qz_error&) {
    qz_clear_shapes();
    return qz_make_number(1);
}

// Overwrites the slot, so an event has at most one handler and registering again replaces the
// former one. The slot keeps its own qz_value, not a pointer into args.
qz_value set_handler(std::optional<qz_value>& slot, const qz_value* args) {
    slot = args[0];
    return qz_make_number(1);
}

qz_value qz_builtin_on_key(qz_interpreter* interp, const qz_value* args, size_t, qz_error&) {
    // All handlers and timers share this one interpreter pointer, so the latest registration
    // decides it for the earlier ones too.
    g_gui.interp = interp;
    return set_handler(g_gui.on_key, args);
}

qz_value qz_builtin_on_key_up(qz_interpreter* interp, const qz_value* args, size_t, qz_error&) {
    g_gui.interp = interp;
    return set_handler(g_gui.on_key_up, args);
}

qz_value qz_builtin_on_click(qz_interpreter* interp, const qz_value* args, size_t, qz_error&) {
    g_gui.interp = interp;
    return set_handler(g_gui.on_click, args);
}

qz_value qz_builtin_gui_after(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    g_gui.interp = interp;
    double ms = 0;
    // The delay stays a double and does not pass through coord. The interpreter is already
    // recorded by now, even if this check fails.
    if (!qz_arg_number(args, 0, &ms, err, AFTER_USAGE)) return {};
    return qz_gui_after(ms, args[1], err);
}

qz_value qz_builtin_gui_start(qz_interpreter* interp, const qz_value*, size_t, qz_error& err) {
    // The order matters: a pending interrupt is taken only after the loop ended without an error,
    // so it cannot replace the loop's own error in err.
    if (!qz_gui_run(interp, err) || qz_take_interrupt(err)) return {};
    return qz_make_number(0);
}

qz_value qz_builtin_gui_terminal(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    // Numbers are accepted as well as booleans, and truthiness decides; other kinds are refused
    // instead of being tested for truth.
    if (!args[0].is_number() && !args[0].is_bool()) return qz_builtin_fail(err, GUI_TERMINAL_USAGE);
    qz_backend_show_console(qz_is_truthy(args[0]));
    return qz_make_number(1);
}

}  // namespace

// The minimum counts protect the functions, which index their required arguments without testing
// argc: draw_text reads args[2] and so needs 3. Raise a row's minimum along with any new required
// argument. An open maximum lets optional colours and widths through, and the null row ends the
// table.
const qz_builtin_def QZ_GUI_BUILTINS[] = {
    // Rows that take any count never show their usage; it documents the call.
    {"gui_window", qz_builtin_gui_window, 0, QZ_ANY_COUNT,
     "gui_window([title], [width], [height], [color]) takes any number of values"},
    {"gui_new_window", qz_builtin_gui_window, 0, QZ_ANY_COUNT,
     "gui_new_window([title], [width], [height], [color]) takes any number of values"},
    {"gui_close", qz_builtin_gui_close, 0, QZ_ANY_COUNT, "gui_close() takes any number of values"},
    {"gui_canvas", qz_builtin_gui_canvas, 0, QZ_ANY_COUNT,
     "gui_canvas([x, y], width, height, [color]) takes any number of values"},
    {"canvas_width", qz_builtin_canvas_width, 0, QZ_ANY_COUNT, "canvas_width() takes any number of values"},
    {"canvas_height", qz_builtin_canvas_height, 0, QZ_ANY_COUNT, "canvas_height() takes any number of values"},
    {"draw_rect", qz_builtin_draw_rect, 4, QZ_ANY_COUNT, DRAW_RECT_USAGE},
    {"draw_oval", qz_builtin_draw_oval, 4, QZ_ANY_COUNT, DRAW_OVAL_USAGE},
    {"draw_circle", qz_builtin_draw_circle, 3, QZ_ANY_COUNT, DRAW_CIRCLE_USAGE},
    {"draw_line", qz_builtin_draw_line, 4, QZ_ANY_COUNT, DRAW_LINE_USAGE},
    {"draw_text", qz_builtin_draw_text, 3, QZ_ANY_COUNT, DRAW_TEXT_USAGE},
    {"clear_canvas", qz_builtin_clear_canvas, 0, QZ_ANY_COUNT, "clear_canvas() takes any number of values"},
    {"on_key", qz_builtin_on_key, 1, 1, ON_KEY_USAGE},
    {"on_key_up", qz_builtin_on_key_up, 1, 1, ON_KEY_UP_USAGE},
    {"on_click", qz_builtin_on_click, 1, 1, ON_CLICK_USAGE},
    {"after", qz_builtin_gui_after, 2, 2, AFTER_USAGE},
    {"gui_start", qz_builtin_gui_start, 0, QZ_ANY_COUNT, "gui_start() takes any number of values"},
    {"gui_terminal", qz_builtin_gui_terminal, 1, 1, GUI_TERMINAL_USAGE},
    {nullptr, nullptr, 0, 0, nullptr},
};
