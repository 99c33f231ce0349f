/*
 * Reads standard input line by line and collects the lines until they compile as whole statements,
 * then runs them in one scope that lasts for the session. The buffer and the continuation count
 * form the loop's state and are reset together after a run, a syntax error or ":cancel".
 */
#include "run/repl.hpp"

#include <cstdio>
#include <string>

#include "core/text.hpp"
#include "interp/interp_internal.hpp"
#include "run/runner.hpp"

int quaze_repl(qz_scope* given) {
    qz_interpreter* interp = qz_runner_get_interpreter();
    qz_scope_ref own;
    qz_scope* scope = given;
    if (!scope) {
        own = qz_scope_new(interp->globals);
        scope = own.get();
    }
    std::string buffer;
    int continuation = 0;
    auto prompt = [&](const char* text) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    };
    prompt("Quazelle >>> ");
    for (;;) {
        std::fflush(stdout);
        char chunk[4096];
        if (!std::fgets(chunk, sizeof chunk, stdin)) {
            std::fputs("\n", stdout);
            break;
        }
        std::string line = chunk;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Inside an unfinished block these words are source text and do not end the session.
        if (continuation == 0 && (line == "exit" || line == "quit")) break;
        if (line == ":cancel") {
            buffer.clear();
            continuation = 0;
            prompt("Quazelle >>> ");
            continue;
        }
        if (!buffer.empty()) buffer += '\n';
        buffer += line;
        qz_node_list nodes;
        qz_error err;
        // The whole buffer is compiled again after each new line, so a block runs once, when its
        // last line completes it.
        if (qz_compile_ast("<repl>", buffer, &nodes, err)) {
            qz_error outcome;
            qz_execute_ast(outcome, interp, nodes, scope, false, true);
        } else if (qz_is_incomplete_syntax_msg(err.message)) {
            ++continuation;
            prompt(continuation == 1 ? "... " : qz_format_cut(32, "[%d] ... ", continuation).c_str());
            continue;
        } else {
            qz_print_error(err);
        }
        buffer.clear();
        continuation = 0;
        prompt("Quazelle >>> ");
    }
    qz_interpreter_close_all_files(interp);
    return 0;
}
