// GUI widget builtins (labels, inputs, buttons, reading and setting window
// text) and the turtle-graphics names that only point to the canvas builtins.
#include "builtins/args.hpp"
#include "core/render.hpp"
#include "core/text.hpp"
#include "gui/gui.hpp"

namespace {

// The usage texts for gui_get and gui_set serve both their table rows and their own type checks,
// so a wrong argument reads the same wherever it is noticed. The "no longer exists" texts cover
// the other case: the argument is a widget, but its window cannot be reached.
constexpr const char* GUI_BUTTON_USAGE = "gui_button(text, callback, [x, y, w, h]) expects text and callback";
constexpr const char* GUI_GET_USAGE = "gui_get(widget) expects a widget";
constexpr const char* GUI_GET_GONE = "gui_get(widget): widget no longer exists";
constexpr const char* GUI_SET_USAGE = "gui_set(widget, value) expects a widget and value";
constexpr const char* GUI_SET_GONE = "gui_set(widget, value): widget no longer exists";

// Position arguments start at `first` (x, y, w, h). Explicit x and y need both;
// explicit w and h need both as well, otherwise they keep their defaults.
qz_control_place place_from(const qz_value* args, size_t argc, size_t first) {
    qz_control_place place;
    // Compared as first + 2 rather than argc - first, because size_t would wrap when argc is
    // smaller: gui_label() arrives with argc 0 and first 1. A lone x is ignored.
    if (argc < first + 2) return place;
    place.explicit_xy = true;
    // The place holds pointers into args, not values, so it must not be used after the argument
    // array is gone.
    place.x = &args[first];
    place.y = &args[first + 1];
    // A width without a height is dropped. For gui_button("OK", f, 10, 20, 80), argc is 5 and
    // first is 2, so x and y are taken but 5 < 6 leaves w and h at their defaults.
    if (argc >= first + 4) {
        place.w = &args[first + 2];
        place.h = &args[first + 3];
    }
    return place;
}

qz_value qz_builtin_gui_label(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    // A first argument of any kind is shown in its display form, and a call without arguments
    // makes an empty label.
    std::string text = argc > 0 ? qz_value_display(args[0]) : std::string();
    return qz_gui_add_control(qz_control_kind::label, text, place_from(args, argc, 1), nullptr, err);
}

qz_value qz_builtin_gui_input(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    // Unlike the label, only a text is used as the initial content; gui_input(5) starts empty. The
    // first slot still counts as the text, so positions begin at index 1 either way.
    std::string text = argc > 0 && args[0].is_text() ? args[0].text() : std::string();
    return qz_gui_add_control(qz_control_kind::input, text, place_from(args, argc, 1), nullptr, err);
}

qz_value qz_builtin_gui_button(qz_interpreter* interp, const qz_value* args, size_t argc, qz_error& err) {
    // Set before the control is created, and only for buttons, the one widget here that hands over
    // a callback. The text and callback take the first two slots, so positions start at index 2.
    // args[0] and args[1] are read without a look at argc, which relies on the minimum of 2 in the
    // table row.
    g_gui.interp = interp;
    return qz_gui_add_control(qz_control_kind::button, qz_value_display(args[0]), place_from(args, argc, 2), &args[1],
                              err);
}

qz_value qz_builtin_gui_get(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!qz_arg_kind(args, 0, QZ_GUI, err, GUI_GET_USAGE)) return {};
    std::string text;
    qz_native handle = args[0].gui()->handle;
    // The order matters: a null handle is never passed to the backend, and the text is read only
    // from a handle reported alive. Each of the three failures gives the same message.
    if (!handle || !qz_backend_handle_alive(handle) || !qz_backend_get_text(handle, &text))
        return qz_builtin_fail(err, GUI_GET_GONE);
    return qz_make_text(std::move(text));
}

qz_value qz_builtin_gui_set(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!qz_arg_kind(args, 0, QZ_GUI, err, GUI_SET_USAGE)) return {};
    qz_native handle = args[0].gui()->handle;
    // Tests run in the same order as in gui_get, so the new value is converted to its display text
    // only once the widget is known to be alive. Any kind of value is accepted.
    if (!handle || !qz_backend_handle_alive(handle) || !qz_backend_set_text(handle, qz_value_display(args[1])))
        return qz_builtin_fail(err, GUI_SET_GONE);
    return qz_make_number(1);
}

// Every turtle name fails the same way, naming itself. A template gives each
// name its own function while the message is written once.
template <const char* Name>
qz_value turtle_builtin(qz_interpreter*, const qz_value*, size_t, qz_error& err) {
    return qz_builtin_fail(err,
                           qz_format_cut(160, "%s(): Use gui_window() + draw_rect()/draw_circle() in native C mode",
                                         Name));
}

// A string literal cannot be a template argument, so each name gets a constexpr array with static
// storage to instantiate turtle_builtin with. Because the name is only pasted or turned into a
// string, even the keyword goto works, as TURTLE_goto.
#define QZ_TURTLE_NAME(name) constexpr char TURTLE_##name[] = #name;
QZ_TURTLE_NAME(window)
QZ_TURTLE_NAME(move)
QZ_TURTLE_NAME(backward)
QZ_TURTLE_NAME(turn)
QZ_TURTLE_NAME(left)
QZ_TURTLE_NAME(color)
QZ_TURTLE_NAME(fillcolor)
QZ_TURTLE_NAME(begin_fill)
QZ_TURTLE_NAME(end_fill)
QZ_TURTLE_NAME(pensize)
QZ_TURTLE_NAME(speed)
QZ_TURTLE_NAME(home)
QZ_TURTLE_NAME(turtle_clear)
QZ_TURTLE_NAME(setheading)
QZ_TURTLE_NAME(hideturtle)
QZ_TURTLE_NAME(showturtle)
QZ_TURTLE_NAME(penup)
QZ_TURTLE_NAME(pendown)
QZ_TURTLE_NAME(goto)
QZ_TURTLE_NAME(circle)
#undef QZ_TURTLE_NAME

}  // namespace

// Each row ends with its own comma, so rows follow one another without separators and the null row
// comes straight after the last. A new turtle name needs a QZ_TURTLE_NAME line as well as a row,
// and an entry in the registry's global order to be bound.
#define QZ_TURTLE_ROW(name)                                 \
    {#name, turtle_builtin<TURTLE_##name>, 0, QZ_ANY_COUNT, \
     #name "(): Use gui_window() + draw_rect()/draw_circle() in native C mode"},

const qz_builtin_def QZ_WIDGET_BUILTINS[] = {
    // Rows that take any count never show their usage; it documents the call.
    {"gui_label", qz_builtin_gui_label, 0, QZ_ANY_COUNT,
     "gui_label([value], [x, y], [w, h]) takes any number of values"},
    {"gui_input", qz_builtin_gui_input, 0, QZ_ANY_COUNT,
     "gui_input([text], [x, y], [w, h]) takes any number of values"},
    {"gui_get", qz_builtin_gui_get, 1, 1, GUI_GET_USAGE},
    {"gui_set", qz_builtin_gui_set, 2, 2, GUI_SET_USAGE},
    {"gui_button", qz_builtin_gui_button, 2, QZ_ANY_COUNT, GUI_BUTTON_USAGE},
    QZ_TURTLE_ROW(window) QZ_TURTLE_ROW(move) QZ_TURTLE_ROW(backward) QZ_TURTLE_ROW(turn) QZ_TURTLE_ROW(left)
        QZ_TURTLE_ROW(color) QZ_TURTLE_ROW(fillcolor) QZ_TURTLE_ROW(begin_fill) QZ_TURTLE_ROW(end_fill)
            QZ_TURTLE_ROW(pensize) QZ_TURTLE_ROW(speed) QZ_TURTLE_ROW(home) QZ_TURTLE_ROW(turtle_clear)
                QZ_TURTLE_ROW(setheading) QZ_TURTLE_ROW(hideturtle) QZ_TURTLE_ROW(showturtle) QZ_TURTLE_ROW(penup)
                    QZ_TURTLE_ROW(pendown) QZ_TURTLE_ROW(goto) QZ_TURTLE_ROW(circle){nullptr, nullptr, 0, 0, nullptr},
};

#undef QZ_TURTLE_ROW
