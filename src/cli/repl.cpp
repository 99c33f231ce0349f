#include "cli/repl.hpp"

#include <cstdio>

#include "cli/line_reader.hpp"
#include "core/text.hpp"
#include "run/runner.hpp"

void qz_repl_strip_line_end(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

bool qz_repl_feed_line(std::string& buffer, const std::string& line, qz_interpreter* interp, qz_scope* scope) {
    if (!buffer.empty()) buffer += '\n';
    buffer += line;
    qz_node_list nodes;
    qz_error err;
    if (qz_compile_ast("<repl>", buffer, &nodes, err)) {
        qz_error outcome;
        qz_execute_ast(outcome, interp, nodes, scope, false, true);
    } else if (qz_is_incomplete_syntax_msg(err.message)) {
        return true;
    } else {
        qz_print_error(err);
    }
    buffer.clear();
    return false;
}

std::string qz_repl_continuation_prompt(int count) {
    return count == 1 ? std::string("... ") : qz_format_cut(32, "[%d] ... ", count);
}

int quaze_repl(qz_scope* given) {
    qz_interpreter* interp = qz_runner_get_interpreter();
    qz_scope_ref own;
    qz_scope* scope = given;
    if (!scope) {
        own = qz_scope_new(interp->globals);
        scope = own.get();
    }
    qz_line_reader reader(false);
    std::string buffer;
    std::string prompt = "Quazelle >>> ";
    int continuation = 0;
    std::string line;
    for (;;) {
        if (!reader.read_line(prompt, &line)) {
            std::fputs("\n", stdout);
            break;
        }
        qz_repl_strip_line_end(line);
        if (continuation == 0 && (line == "exit" || line == "quit")) break;
        if (line != ":cancel" && qz_repl_feed_line(buffer, line, interp, scope)) {
            prompt = qz_repl_continuation_prompt(++continuation);
            continue;
        }
        buffer.clear();
        continuation = 0;
        prompt = "Quazelle >>> ";
    }
    qz_interpreter_close_all_files(interp);
    return 0;
}
