// The compile and execute steps, running text and files, and printing errors
// that reach the top.
#include "run/runner.hpp"

#include <algorithm>

#include "builtins/registry.hpp"
#include "core/render.hpp"
#include "core/text.hpp"
#include "front/parser.hpp"
#include "interp/host.hpp"
#include "platform/os.hpp"
#include "run/outside.hpp"
#include "run/project.hpp"
#include "runtime/state.hpp"
#include "runtime/terminal.hpp"

namespace {

// Null until first use and again after a reset.
qz_interpreter* g_runner_interp = nullptr;

}  // namespace

// Creates the interpreter on the first call and returns the same one afterwards. The pointer is no
// longer valid after qz_runner_reset_interpreter, so don't keep it across a reset.
qz_interpreter* qz_runner_get_interpreter() {
    if (!g_runner_interp) {
        g_runner_interp = qz_interpreter_new(qz_create_globals());
        qz_state_global().current_interp = g_runner_interp;
    }
    return g_runner_interp;
}

// Asks without creating one, unlike qz_runner_get_interpreter.
bool qz_runner_has_interpreter() { return g_runner_interp != nullptr; }

void qz_runner_reset_interpreter() {
    if (!g_runner_interp) return;
    qz_state& state = qz_state_global();
    // Cleared before the free so that the state keeps no pointer to a dead interpreter. If another
    // interpreter is current, it stays so.
    if (state.current_interp == g_runner_interp) state.current_interp = nullptr;
    qz_interpreter_free(g_runner_interp);
    g_runner_interp = nullptr;
}

// Earlier contents of out are dropped even when compiling fails, and err is overwritten in both
// cases.
bool qz_compile_ast(const std::string& file, const std::string& source, qz_node_list* out, qz_error& err) {
    out->clear();
    err = qz_compile_source(file.empty() ? "<stdin>" : file, source, *out);
    return err.ok();
}

void qz_print_error(const qz_error& err) {
    if (err.ok()) return;
    bool colour = qz_colors_enabled(stderr);
    qz_write_terminal(colour ? qz_error_as_colored_string(err) : qz_error_as_string(err), true);
}

namespace {

// Stray break/continue become an error; an uncaught throw is re-titled and no
// longer carries the thrown value.
void normalise_outcome(qz_error& err) {
    // A return signal is not touched here; qz_exit_status counts it as success.
    if (err.kind == QZ_SIG_BREAK || err.kind == QZ_SIG_CONTINUE) {
        qz_runtime_error(err, "Loop control used outside a loop");
    } else if (err.kind == QZ_SIG_THROW) {
        // Position and text are taken out first, because qz_error_make then refills the same err.
        qz_pos pos = err.pos;
        std::string message = err.has_value ? qz_value_display(err.value) : "Error";
        qz_error_make(err, QZ_SIG_THROW, &pos, "Uncaught Error", message);
    }
}

}  // namespace

void qz_execute_ast(qz_error& err, qz_interpreter* interp, const qz_node_list& nodes, qz_scope* scope, bool quiet,
                    bool print) {
    qz_error_ok(err);
    if (!interp) interp = qz_runner_get_interpreter();
    qz_scope_ref own_scope;
    if (!scope) {
        own_scope = qz_scope_new(interp->globals);
        scope = own_scope.get();
    }
    // A detached scope handed in sees the builtins; the global scope itself
    // never becomes its own parent.
    if (!scope->parent && interp->globals && scope != interp->globals.get()) scope->parent = interp->globals;
    qz_state& state = qz_state_global();
    // Saved and put back so that a nested run, even on a different interpreter, leaves the outer
    // one current again.
    qz_interpreter* saved = state.current_interp;
    state.current_interp = interp;
    qz_interpreter_exec_stmts(err, interp, nodes, scope, false, 0);
    state.current_interp = saved;
    // Comes before printing, so that the user sees the rewritten message and not a bare signal.
    normalise_outcome(err);
    if (err.failed() && !quiet && print) qz_print_error(err);
}

// A syntax error anywhere in the text means that none of it runs.
void qz_run_source_with(qz_error& err, qz_interpreter* interp, const std::string& file, const std::string& source,
                        qz_scope* scope, bool quiet, bool print) {
    qz_node_list nodes;
    if (!qz_compile_ast(file, source, &nodes, err)) {
        if (!quiet && print) qz_print_error(err);
        return;
    }
    qz_execute_ast(err, interp, nodes, scope, quiet, print);
}

void qz_run_file_with(qz_error& err, qz_interpreter* interp, const std::string& path, qz_scope* scope, bool quiet) {
    qz_error_ok(err);
    if (!interp) interp = qz_runner_get_interpreter();
    // Files claimed by an outside runner never reach the parser, and their "run" event is recorded
    // only on success.
    if (qz_run_outside_file(err, interp, path)) {
        if (err.ok())
            qz_interpreter_record_file_event(interp, path, "run");
        else if (!quiet)
            qz_print_error(err);
        return;
    }
    std::string source;
    std::string error_text;
    if (!qz_os_read_file(path, &source, &error_text)) {
        qz_runtime_error(err, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "Could not open file '%s'", path.c_str()));
        if (!quiet) qz_print_error(err);
        return;
    }
    // Checked before compiling, so that the user gets advice on saving the file and not syntax
    // errors about odd bytes.
    if (const char* encoding = qz_utf16_bom_name(source)) {
        qz_runtime_error(err, qz_format_cut(512,
                                            "Could not run '%s': it is saved as %s text; save it as UTF-8 instead "
                                            "(in Notepad: File > Save as, Encoding: UTF-8)",
                                            path.c_str(), encoding));
        if (!quiet) qz_print_error(err);
        return;
    }
    // Removed so that the mark does not reach the parser as part of the first statement.
    qz_drop_utf8_bom(&source);
    qz_interpreter_record_file_event(interp, path, "read");
    qz_run_source_with(err, interp, path, source, scope, quiet, !quiet);
}

// When source is given, path is only a name for it: the file is not read and its extension picks
// no outside runner.
int quaze_run(const std::string& path, const std::string* source, qz_scope* scope, bool quiet) {
    qz_interpreter* interp = qz_runner_get_interpreter();
    qz_error err;
    if (source)
        qz_run_source_with(err, interp, path, *source, scope, quiet, !quiet);
    else
        qz_run_file_with(err, interp, path, scope, quiet);
    return qz_exit_status(err);
}

int qz_exit_status(const qz_error& err) {
    if (err.kind == QZ_OK || err.kind == QZ_SIG_RETURN) return 0;
    // The status a shell gives a program that Ctrl-C ended.
    return err.kind == QZ_SIG_INTERRUPT ? 130 : 1;
}

// Stricter than the message test alone: other than for lexical errors, the error must stand
// exactly at the end of the text, so a mistake in the middle does not make the caller wait for
// more input.
bool qz_is_incomplete_input(const qz_error& err, const std::string& source) {
    if (!qz_is_incomplete_syntax_msg(err.message)) return false;
    // An unclosed string or comment runs to the end of the input by nature.
    if (err.kind == QZ_ERR_LEXICAL) return true;
    if (!err.pos.present()) return false;
    size_t last_break = source.rfind('\n');
    int end_line = static_cast<int>(std::count(source.begin(), source.end(), '\n'));
    int end_column = static_cast<int>(last_break == std::string::npos ? source.size() : source.size() - last_break - 1);
    return err.pos.line == end_line && err.pos.column == end_column;
}

// Goes by fragments of the message wording, so a reworded parser message needs its marker changed
// here as well.
bool qz_is_incomplete_syntax_msg(const std::string& message) {
    static const char* const MARKERS[] = {
        "got end of file", "Expected 'end'",   "Expected 'catch'", "Expected 'finally'",     "Expected 'then'",
        "Expected 'do'",   "Expected 'times'", "Unclosed string",  "Unclosed block comment",
    };
    for (const char* marker : MARKERS)
        if (message.find(marker) != std::string::npos) return true;
    return false;
}

void qz_runner_install_host() {
    // Starts from the installed host, so hooks other than the four set below keep their values.
    qz_host host = qz_current_host();
    host.run_file = qz_run_file_with;
    host.run_project = qz_run_project_with;
    host.run_python = qz_execute_python_file;
    host.launch_path = qz_launch_path;
    qz_install_host(host);
}
