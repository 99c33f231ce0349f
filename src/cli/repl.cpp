/*
 * Runs the plain prompt loop and gathers typed lines into statements that are compiled as one
 * text. Each line read loses its line end and goes to the buffer, which runs the statement, prints
 * its syntax error or reports that more lines are needed. A running count of open blocks spares a
 * long unfinished block from being recompiled at every line. The loop keeps its own count of
 * unfinished lines, and it must be reset together with the buffer, since it decides both the
 * prompt and whether exit is a command.
 */
#include "cli/repl.hpp"

#include <cstdio>
#include <cstring>

#include "cli/line_reader.hpp"
#include "core/text.hpp"
#include "front/lexer.hpp"
#include "platform/os.hpp"
#include "run/runner.hpp"

namespace {

// Keywords that open a block which only `end` closes. `make` is left out: a
// lambda needs no `end`, so counting it could report a block that is not open.
const char* const BLOCK_OPENERS[] = {"if", "while", "for", "repeat", "try", "switch", "match", "blueprint"};

bool keyword_is(int index, const char* word) { return index >= 0 && std::strcmp(QZ_KEYWORDS[index], word) == 0; }

bool opens_block(int keyword) {
    for (const char* opener : BLOCK_OPENERS)
        if (keyword_is(keyword, opener)) return true;
    return false;
}

}  // namespace

void qz_repl_strip_line_end(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

std::string qz_repl_continuation_prompt(int count) {
    return count == 1 ? std::string("... ") : qz_format_cut(32, "[%d] ... ", count);
}

void qz_statement_buffer::count_blocks(const std::string& line) {
    if (!blocks_known_) return;
    qz_token_list tokens;
    if (qz_lex("<repl>", line, 0, 0, nullptr, tokens).failed()) {
        blocks_known_ = false;
        return;
    }
    // Starting as if after a line feed lets a keyword that is the line's first token count.
    int previous = QZ_TOK_NEWLINE;
    for (const qz_token& t : tokens) {
        // After a dot a keyword is an attribute name.
        if (t.kind == QZ_TOK_KEYWORD && previous != QZ_TOK_DOT) {
            // For example, `while a do if b then end` adds 1: two openers and one `end`.
            if (keyword_is(t.keyword, "end"))
                --open_blocks_;
            else if (opens_block(t.keyword))
                ++open_blocks_;
        }
        previous = t.kind;
    }
}

void qz_statement_buffer::clear() {
    text_.clear();
    open_blocks_ = 0;
    blocks_known_ = true;
}

qz_statement_buffer::outcome qz_statement_buffer::feed(const std::string& line, qz_interpreter* interp,
                                                       qz_scope* scope) {
    if (!text_.empty()) text_ += '\n';
    text_ += line;
    count_blocks(line);
    // With 5000 bytes and one block open the compile is skipped; with no block open, or with the
    // count given up, the text compiles whatever its size.
    if (blocks_known_ && open_blocks_ > 0 && text_.size() > QZ_EAGER_COMPILE_BYTES) return outcome::incomplete;
    ++compiles_;
    qz_node_list nodes;
    qz_error err;
    if (qz_compile_ast("<repl>", text_, &nodes, err)) {
        qz_error result;
        qz_execute_ast(result, interp, nodes, scope, false, true);
    } else if (qz_is_incomplete_input(err, text_)) {
        return outcome::incomplete;
    } else {
        qz_print_error(err);
    }
    // A syntax error gets here too, so the next line starts a new statement instead of extending a
    // broken one.
    clear();
    return outcome::done;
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
    qz_statement_buffer buffer;
    std::string prompt = "Quazelle >>> ";
    int continuation = 0;
    std::string line;
    for (;;) {
        qz_os_take_interrupt();
        qz_read_result got = reader.read_line(prompt, &line);
        if (got == qz_read_result::end) {
            std::fputs("\n", stdout);
            break;
        }
        qz_repl_strip_line_end(line);
        // Inside an unfinished statement these words are fed to the buffer as code.
        if (got == qz_read_result::line && continuation == 0 && (line == "exit" || line == "quit")) break;
        // Ctrl-C drops what was typed, like ":cancel".
        if (got == qz_read_result::line && line != ":cancel" &&
            buffer.feed(line, interp, scope) == qz_statement_buffer::outcome::incomplete) {
            prompt = qz_repl_continuation_prompt(++continuation);
            continue;
        }
        if (got == qz_read_result::interrupted) std::fputs("\n", stdout);
        // After a finished statement the buffer is already empty; :cancel and Ctrl-C need this
        // call.
        buffer.clear();
        continuation = 0;
        prompt = "Quazelle >>> ";
    }
    qz_interpreter_close_all_files(interp);
    return 0;
}
