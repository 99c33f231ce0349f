/*
 * Builds the root scope of the language from two static arrays: a list of names that fixes the
 * binding order, and a list of group tables that supply the definitions. qz_create_globals binds
 * the constants first, then walks the names, looks each one up across the tables and hands the
 * match to qz_reg_builtin. That step stores a builtin under its own name and, when it contains
 * underscores, under a second spelling with blanks. Neither array is changed at run time, and each
 * call creates a new scope.
 */
#include "builtins/registry.hpp"

#include <cstring>
#include <string_view>

namespace {

// The order in which the global environment binds the builtins.
const char* const GLOBAL_ORDER[] = {
    "len",          "num",           "int",          "str",
    "bool",         "type",          "append",       "insert",
    "clear",        "remove",        "remove_item",  "index_of",
    "contains",     "count",         "random",       "random_float",
    "choice",       "shuffle",       "abs",          "sqrt",
    "round",        "sin",           "cos",          "tan",
    "atan2",        "log",           "exp",          "pow",
    "floor",        "ceil",          "min",          "max",
    "sum",          "clamp",         "print",        "color_text",
    "style_text",   "print_color",   "say_color",    "rainbow",
    "strip_colors", "split",         "upper",        "lower",
    "trim",         "replace",       "join",         "startswith",
    "endswith",     "ord",           "chr",          "is_num",
    "keys",         "values",        "items",        "slice",
    "range",        "map",           "filter",       "any",
    "all",          "sort",          "reverse",      "sleep",
    "time",         "show_tracks",   "prev",         "argv",
    "args",         "pygame",        "open_file",    "close_file",
    "pick_file",    "pick_files",    "pick_folder",  "save_file_dialog",
    "read_text",    "read_line",     "read_lines",   "write_text",
    "append_line",  "file_exists",   "is_dir",       "list_dir",
    "mkdir",        "delete_file",   "read_json",    "write_json",
    "launch_file",  "open_path",     "run_python",   "run_project",
    "open_project", "project_files", "gui_window",   "gui_new_window",
    "gui_close",    "gui_canvas",    "canvas_width", "canvas_height",
    "draw_rect",    "draw_oval",     "draw_circle",  "draw_line",
    "draw_text",    "clear_canvas",  "on_key",       "on_key_up",
    "on_click",     "after",         "gui_label",    "gui_input",
    "gui_get",      "gui_set",       "gui_button",   "gui_start",
    "gui_terminal", "window",        "move",         "backward",
    "turn",         "left",          "color",        "fillcolor",
    "begin_fill",   "end_fill",      "pensize",      "speed",
    "home",         "turtle_clear",  "setheading",   "hideturtle",
    "showturtle",   "penup",         "pendown",      "goto",
    "circle",
};

// Tables are searched in this order and the first match wins. A new group needs its extern
// declaration in the header and an entry here, or none of its rows can be found.
const qz_builtin_def* const GROUPS[] = {
    QZ_COLLECTION_BUILTINS, QZ_MATH_BUILTINS,   QZ_TEXT_BUILTINS, QZ_TIME_BUILTINS,   QZ_FILE_BUILTINS,
    QZ_EXTERNAL_BUILTINS,   QZ_DIALOG_BUILTINS, QZ_GUI_BUILTINS,  QZ_WIDGET_BUILTINS,
};

void define_local(qz_scope* scope, std::string_view name, qz_value value) {
    qz_scope_set_any(scope, qz_intern(name), std::move(value), true);
}

}  // namespace

// The spans view static arrays, so they stay valid for the whole run, and their lengths come from
// the array types rather than from a terminator.
std::span<const char* const> qz_builtin_global_order() { return GLOBAL_ORDER; }
std::span<const qz_builtin_def* const> qz_builtin_groups() { return GROUPS; }

const qz_builtin_def* qz_find_builtin_def(const char* name) {
    for (const qz_builtin_def* group : GROUPS)
        for (const qz_builtin_def* def = group; def->name; ++def)
            if (std::strcmp(def->name, name) == 0) return def;
    return nullptr;
}

void qz_reg_builtin(qz_scope* scope, const qz_builtin_def* def) {
    std::string name = def->name;
    define_local(scope, name, qz_make_builtin(name, def));
    // A name without underscores would have a twin equal to itself, so one binding is enough.
    if (name.find('_') == std::string::npos) return;
    std::string twin = name;
    // Every underscore is replaced, so on_key_up also becomes "on key up". Both values share the
    // same definition, but each is made with its own spelling.
    for (char& c : twin)
        if (c == '_') c = ' ';
    define_local(scope, twin, qz_make_builtin(twin, def));
}

qz_scope_ref qz_create_globals() {
    qz_scope_ref globals = qz_scope_new(nullptr);
    define_local(globals.get(), "true", qz_make_bool(true));
    define_local(globals.get(), "false", qz_make_bool(false));
    define_local(globals.get(), "none", qz_make_none());
    define_local(globals.get(), "pi", qz_make_number(3.141592653589793));
    // A listed name without a row is skipped silently, and a row whose name is not listed is never
    // bound here. A new builtin therefore needs both.
    for (const char* name : GLOBAL_ORDER)
        if (const qz_builtin_def* def = qz_find_builtin_def(name)) qz_reg_builtin(globals.get(), def);
    return globals;
}
