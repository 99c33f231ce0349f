#include "builtins/registry.hpp"

#include <cstring>
#include <string_view>

namespace {

// The order in which the global environment binds the builtins. Names whose
// group is not part of this build are skipped.
const char* const GLOBAL_ORDER[] = {
    "len", "num", "int", "str", "bool", "type", "append", "insert", "clear", "remove", "remove_item",
    "index_of", "contains", "count",
    "random", "random_float", "choice", "shuffle", "abs", "sqrt", "round", "sin", "cos", "tan", "atan2",
    "log", "exp", "pow", "floor", "ceil", "min", "max", "sum", "clamp",
    "print", "color_text", "style_text", "print_color", "say_color", "rainbow", "strip_colors", "split",
    "upper", "lower", "trim", "replace", "join", "startswith", "endswith", "ord", "chr", "is_num",
    "keys", "values", "items", "slice", "range", "map", "filter", "any", "all", "sort", "reverse",
    "sleep", "time", "show_tracks", "prev", "argv", "args", "pygame",
    "open_file", "close_file", "pick_file", "pick_files", "pick_folder", "save_file_dialog", "read_text",
    "read_line", "read_lines", "write_text", "append_line", "file_exists", "is_dir", "list_dir", "mkdir",
    "delete_file", "read_json", "write_json",
    "launch_file", "open_path", "run_python", "run_project", "open_project", "project_files",
    "gui_window", "gui_new_window", "gui_close", "gui_canvas", "canvas_width", "canvas_height", "draw_rect",
    "draw_oval", "draw_circle", "draw_line", "draw_text", "clear_canvas", "on_key", "on_key_up", "on_click",
    "after",
    "gui_label", "gui_input", "gui_get", "gui_set", "gui_button", "gui_start", "gui_terminal",
    "window", "move", "backward", "turn", "left", "color", "fillcolor", "begin_fill", "end_fill", "pensize",
    "speed", "home", "turtle_clear", "setheading", "hideturtle", "showturtle", "penup", "pendown", "goto",
    "circle",
};

const qz_builtin_def* const GROUPS[] = {
    QZ_COLLECTION_BUILTINS, QZ_MATH_BUILTINS, QZ_TEXT_BUILTINS,
    QZ_TIME_BUILTINS,       QZ_FILE_BUILTINS, QZ_EXTERNAL_BUILTINS,
    QZ_DIALOG_BUILTINS,     QZ_GUI_BUILTINS,  QZ_WIDGET_BUILTINS,
};

void define_local(qz_scope* scope, std::string_view name, qz_value value) {
    qz_scope_set_any(scope, qz_intern(name), std::move(value), true);
}

}  // namespace

const qz_builtin_def* qz_find_builtin_def(const char* name) {
    for (const qz_builtin_def* group : GROUPS)
        for (const qz_builtin_def* def = group; def->name; ++def)
            if (std::strcmp(def->name, name) == 0) return def;
    return nullptr;
}

void qz_reg_builtin(qz_scope* scope, const qz_builtin_def* def) {
    std::string name = def->name;
    define_local(scope, name, qz_make_builtin(name, def));
    if (name.find('_') == std::string::npos) return;
    std::string twin = name;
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
    for (const char* name : GLOBAL_ORDER)
        if (const qz_builtin_def* def = qz_find_builtin_def(name)) qz_reg_builtin(globals.get(), def);
    return globals;
}

qz_value qz_call_builtin(qz_interpreter* interp, const qz_builtin_def* def, const qz_value* args, size_t argc,
                         qz_error& err) {
    bool too_few = static_cast<long long>(argc) < def->min_args;
    bool too_many = def->max_args != QZ_ANY_COUNT && static_cast<long long>(argc) > def->max_args;
    if ((too_few || too_many) && def->usage) return qz_builtin_fail(err, def->usage);
    return def->fn(interp, args, argc, err);
}

qz_value qz_builtin_fail(qz_error& err, const std::string& message) {
    qz_runtime_error(err, message);
    return qz_value();
}

bool qz_arg_number(const qz_value* args, size_t i, double* out, qz_error& err, const char* message) {
    if (!args[i].is_number()) {
        qz_runtime_error(err, message);
        return false;
    }
    if (out) *out = args[i].num();
    return true;
}

bool qz_arg_text(const qz_value* args, size_t i, const std::string** out, qz_error& err, const char* message) {
    if (!args[i].is_text()) {
        qz_runtime_error(err, message);
        return false;
    }
    if (out) *out = &args[i].text();
    return true;
}

bool qz_arg_list(const qz_value* args, size_t i, qz_error& err, const char* message) {
    return qz_arg_kind(args, i, QZ_LIST, err, message);
}

bool qz_arg_kind(const qz_value* args, size_t i, qz_kind kind, qz_error& err, const char* message) {
    if (args[i].kind() != kind) {
        qz_runtime_error(err, message);
        return false;
    }
    return true;
}
