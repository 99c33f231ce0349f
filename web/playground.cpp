// The web playground's entry points, called from the page's script: running
// a program and colouring the editor with the interpreter's own lexer.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "front/lexer.hpp"
#include "gui/gui.hpp"
#include "interp/host.hpp"
#include "platform/os.hpp"
#include "run/runner.hpp"
#include "runtime/state.hpp"

extern "C" void qz_web_set_stop(int on);

namespace {

// Files the page cannot hand to another program: outside runners and documents.
bool needs_desktop(const std::string& path) {
    static const char* const EXTENSIONS[] = {".cs", ".cpp", ".cc", ".cxx", ".py", ".pyw", ".json", ".html", ".htm", ".css"};
    for (const char* ext : EXTENSIONS) {
        std::string e = ext;
        if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

bool desktop_only(qz_error& err, const std::string& what) {
    qz_runtime_error(err, what + " needs the desktop program; the web playground cannot start other programs");
    return false;
}

void (*g_run_file)(qz_error&, qz_interpreter*, const std::string&, qz_scope*, bool) = nullptr;

void run_file(qz_error& err, qz_interpreter* interp, const std::string& path, qz_scope* scope, bool quiet) {
    if (needs_desktop(path)) {
        desktop_only(err, "Running '" + path + "'");
        return;
    }
    g_run_file(err, interp, path, scope, quiet);
}

bool run_python(const std::string& path, qz_error& err) { return desktop_only(err, "Running '" + path + "'"); }

bool launch_path(const std::string& path, qz_error& err) { return desktop_only(err, "Opening '" + path + "'"); }

void install_web_host() {
    qz_runner_install_host();
    qz_host host = qz_current_host();
    g_run_file = host.run_file;
    host.run_file = run_file;
    host.run_python = run_python;
    host.launch_path = launch_path;
    qz_install_host(host);
}

std::string g_tokens;

}  // namespace

extern "C" {

// Runs `source` as the file `name` in a fresh interpreter; the exit status.
// The page calls it asynchronously: waits, input and windows suspend it.
EMSCRIPTEN_KEEPALIVE int qz_web_run(const char* name, const char* source) {
    static bool started = false;
    if (!started) {
        quaze_init_package();
        install_web_host();
        started = true;
    }
    qz_gui_close_window();
    qz_runner_reset_interpreter();
    qz_web_set_stop(0);
    // The program sees itself as its only argument, as when the console program runs a file.
    std::vector<std::string> args = {name};
    qz_state_set_script_args(args);
    qz_runner_get_interpreter()->script_args = args;
    std::string text = source;
    int status = quaze_run(name, &text, nullptr, false);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// The tokens of `source` for colouring, as "kind start end" triples of byte
// offsets, one token a line. Lexing stops
// at the first lexing error, leaving the rest uncoloured.
EMSCRIPTEN_KEEPALIVE const char* qz_web_tokens(const char* source) {
    std::string text = source;
    qz_token_list tokens;
    qz_lex("", text, 0, 0, nullptr, tokens);
    // Line starts, to turn (line, column) positions, both counted from 0, into offsets.
    std::vector<size_t> line_start{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') line_start.push_back(i + 1);
    g_tokens.clear();
    for (const qz_token& token : tokens) {
        if (token.kind == QZ_TOK_EOF || token.kind == QZ_TOK_NEWLINE) continue;
        if (token.pos.line < 0 || token.pos.line >= static_cast<int>(line_start.size())) continue;
        size_t start = line_start[token.pos.line] + token.pos.column;
        size_t end = start + (token.has_text && !token.text.empty() ? token.text.size() : 1);
        if (token.kind == QZ_TOK_TEXT && start < text.size()) {
            // A literal's value differs from its source: find the closing quote.
            char quote = text[start];
            end = start + 1;
            while (end < text.size() && text[end] != quote && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
        }
        g_tokens += std::to_string(token.kind) + " " + std::to_string(start) + " " + std::to_string(end) + "\n";
    }
    return g_tokens.c_str();
}

}  // extern "C"
