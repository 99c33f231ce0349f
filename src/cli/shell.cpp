/*
 * Drives the interactive shell: a loop reads a line, sorts it into a shell command or statement
 * text, and remembers finished entries for the up arrow. One session object carries the
 * interpreter, the scope, the statement buffer and the count of unfinished lines through all the
 * handlers. That count is what separates the two kinds of input: at 0 a line may be a command,
 * above 0 it belongs to the pending statement unless it is :cancel. The runtime must be started
 * before the first line is handled and ended after the loop.
 */
#include "cli/shell.hpp"

#include <cstdio>
#include <string>

#include "cli/completion.hpp"
#include "cli/history.hpp"
#include "cli/line_reader.hpp"
#include "core/render.hpp"
#include "core/text.hpp"
#include "interp/interpreter.hpp"
#include "platform/os.hpp"
#include "run/project.hpp"
#include "cli/repl.hpp"
#include "run/runner.hpp"
#include "runtime/state.hpp"
#include "runtime/terminal.hpp"

namespace {

constexpr const char* BANNER_BORDER = "+------------------------------------------------------+";

struct help_row {
    const char* example;
    const char* description;
};

const help_row HELP_ROWS[] = {
    {"say \"Hello, world!\"", "Print highlighted values"},
    {"say color_text(\"Neon!\", \"cyan\")", "Styled text (cyan/green/yellow/magenta/red)"},
    {"x = 10 + 5; nums = [1, 2, 3, 4]", "Variables, lists & dicts"},
    {"say nums[1:3]; say nums[::-1]", "Slice syntax & membership (3 in nums)"},
    {"if x > 10 then say \"Big\" end", "Conditionals & switch/match"},
    {"repeat 3 times say \"Hi!\" end", "Repeat / while / for loops"},
    {"double = make(n) => n * 2", "Functions & lambdas"},
    {"try throw \"oops\" catch err say err end", "Try / catch / finally"},
    {"blueprint Hero(name) from Entity(name) do end", "Blueprints & inheritance"},
    {":vars / :clear / :reset", "Inspect scope or reset runtime"},
    {":project [paths...] / :run <path>", "Run file or multi-file project"},
    {":tracks / :fuzzy [off|hint|auto] / :cancel", "Track events, fuzzy mode, clear buffer"},
};

struct fuzzy_word {
    const char* word;
    int mode;
};

// Several words share a mode, so the name reported can differ from the one typed: `:fuzzy warn`
// stores 1 and answers hint.
const fuzzy_word FUZZY_WORDS[] = {{"off", 0}, {"hint", 1}, {"warn", 1}, {"auto", 2}, {"on", 2}};
// Indexed by mode, so the order here must match the numbers in FUZZY_WORDS.
const char* const FUZZY_MODE_NAMES[] = {"off", "hint", "auto"};

// The text styled when standard output takes colour (always with `force`); the
// plain text when it does not or when styling fails.
std::string styled(const std::string& text, const char* color, bool bold, bool force = false) {
    std::string out;
    if (!qz_style_text(text, color, nullptr, bold, false, false, force, &out, nullptr)) return text;
    return out;
}

void out_text(const std::string& text) { qz_os_write(stdout, text); }

std::string trimmed(const std::string& line) {
    size_t start = 0, end = line.size();
    while (start < end && qz_is_space(static_cast<unsigned char>(line[start]))) ++start;
    while (end > start && qz_is_space(static_cast<unsigned char>(line[end - 1]))) --end;
    return line.substr(start, end - start);
}

// What the shell keeps from line to line.
struct shell_session {
    qz_interpreter* interp = nullptr;
    qz_scope_ref scope;          // child of the interpreter's global scope; every statement runs here
    qz_statement_buffer buffer;  // the lines of the statement being entered
    // Unfinished lines so far; 0 means that no statement is pending, which is when handle_line
    // looks for commands.
    int continuation = 0;

    void start_runtime() {
        interp = qz_runner_get_interpreter();
        scope = qz_scope_new(interp->globals);
    }
    // The scope is a child of the interpreter's globals, so it is released before the interpreter
    // is reset. Afterwards interp is null, and no line may be handled until start_runtime has run
    // again.
    void end_runtime() {
        scope.reset();
        qz_runner_reset_interpreter();
        interp = nullptr;
    }
};

using command_words = std::vector<std::string>;

void print_help() {
    qz_out_styled("\n=== Quazelle Quick Reference ===", "bright_cyan", true);
    for (const help_row& row : HELP_ROWS)
        out_text("    " + styled(row.example, "bright_green", false) + "  # " + styled(row.description, "gray", false) +
                 "\n");
    out_text("\n");
}

// The buffer and the count are cleared together: with a count left above 0, the next `exit` or
// `:vars` would be compiled as code.
void cancel_buffer(shell_session& s) {
    s.buffer.clear();
    s.continuation = 0;
    qz_out_styled("  (buffer cleared)", "yellow", false);
}

void cmd_vars(shell_session& s, const command_words&) {
    if (s.scope->entries().empty()) {
        qz_out_styled("  (no variables in current scope)", "gray", false);
        return;
    }
    qz_out_styled("\n  Scope Variables:", "bright_cyan", true);
    bool colour = qz_colors_enabled(stdout);
    s.scope->for_each_entry([&](qz_name name, const qz_scope_entry& e) {
        std::string shown = colour ? qz_highlight_value(e.value, true) : qz_value_repr(e.value);
        out_text("    " + qz_name_text(name) + " (" + qz_type_name(e.value) + ") = " + shown + "\n");
    });
    out_text("\n");
}

void cmd_clear(shell_session&, const command_words&) {
    // Erases the screen and puts the cursor in the top left corner, so that the banner starts on
    // the first row.
    out_text("\033[2J\033[H");
    std::fflush(stdout);
    qz_print_banner();
}

void cmd_reset(shell_session& s, const command_words&) {
    // Ending the runtime drops the variables with their scope, and starting it gives the session
    // the interpreter and scope that later lines use. The statement buffer needs no clearing,
    // because colon commands run only when no statement is pending.
    s.end_runtime();
    s.start_runtime();
    qz_out_styled("  Shell scope and runtime state reset.", "bright_green", true);
}

void run_as_project(shell_session& s, const std::vector<std::string>& paths) {
    qz_error err;
    qz_run_project_with(err, s.interp, paths, s.scope.get());
    if (err.failed()) qz_write_terminal(qz_error_as_colored_string(err), true);
}

void cmd_project(shell_session& s, const command_words& words) {
    if (words.size() > 1) {
        // words[0] is the command itself, so the paths start at the second word.
        run_as_project(s, command_words(words.begin() + 1, words.end()));
        return;
    }
    // Without paths the command runs nothing and only lists what the interpreter has recorded.
    if (s.interp->project_files.empty()) {
        qz_out_styled("  No active project loaded. Use :project <file1> <file2> ... or :project <folder>", "yellow",
                      false);
        return;
    }
    qz_out_styled("\n  Active Project:", "bright_cyan", true);
    if (!s.interp->project_root.empty()) out_text("    Root: " + s.interp->project_root + "\n");
    for (size_t i = 0; i < s.interp->project_files.size(); ++i)
        out_text("    [" + std::to_string(i + 1) + "] " + s.interp->project_files[i] + "\n");
    out_text("\n");
}

// Two or more paths are run as a project, and so is a single one that is a manifest or a
// directory; any other single path is run as a file. `:run a b` therefore hands {a, b} to
// run_as_project. Both ways use the session's own interpreter and scope.
void cmd_run(shell_session& s, const command_words& words) {
    if (words.size() == 1) {
        qz_out_styled("  Usage: :run <file_or_files...>", "yellow", false);
    } else if (words.size() > 2 || qz_is_project_manifest_or_dir(words[1])) {
        run_as_project(s, command_words(words.begin() + 1, words.end()));
    } else {
        qz_error err;
        qz_run_file_with(err, s.interp, words[1], s.scope.get(), false);
    }
}

void cmd_tracks(shell_session& s, const command_words&) {
    std::string summary = qz_interpreter_tracks_summary(s.interp);
    qz_out_styled(summary.empty() ? "Tracks:" : summary, "cyan", false);
}

void cmd_fuzzy(shell_session& s, const command_words& words) {
    if (words.size() == 1) {
        int mode = s.interp->fuzzy_mode;
        // A mode outside 0 to 2 is shown as off, which keeps the index within the three names.
        out_text(std::string("  Fuzzy mode: ") + FUZZY_MODE_NAMES[mode >= 0 && mode <= 2 ? mode : 0] + "\n");
        return;
    }
    for (const fuzzy_word& w : FUZZY_WORDS) {
        if (words[1] == w.word) {
            s.interp->fuzzy_mode = w.mode;
            qz_out_styled(std::string("  Fuzzy mode set to ") + FUZZY_MODE_NAMES[w.mode], "bright_green", true);
            return;
        }
    }
    qz_out_styled("  Usage: :fuzzy [off|hint|auto]", "yellow", false);
}

// One signature for all commands lets the table hold them. A handler finds its arguments from
// words[1] on, since words[0] is the name that was matched.
struct colon_command {
    const char* name;
    void (*run)(shell_session&, const command_words&);
};

// :cancel has no entry because handle_line takes it earlier: it must also work at a continuation
// prompt, where this table is not consulted.
const colon_command COLON_COMMANDS[] = {
    {":vars", cmd_vars}, {":clear", cmd_clear},   {":reset", cmd_reset}, {":project", cmd_project},
    {":run", cmd_run},   {":tracks", cmd_tracks}, {":fuzzy", cmd_fuzzy},
};

void run_colon_command(shell_session& s, const std::string& line) {
    command_words words;
    // The check for an empty list protects words[0] in the loop below.
    if (!qz_split_command_words(line, &words) || words.empty()) {
        qz_out_styled("  Command parse error: unclosed quote", "bright_red", false);
        return;
    }
    for (const colon_command& command : COLON_COMMANDS) {
        if (words[0] == command.name) {
            command.run(s, words);
            return;
        }
    }
    out_text("  Unknown shell command '" + words[0] + "'. Type 'help' to see commands.\n");
}

std::string prompt_for(int continuation) {
    if (continuation == 0) return styled("Quazelle >>> ", "bright_cyan", true);
    return styled(qz_repl_continuation_prompt(continuation), "bright_yellow", true);
}

enum class line_outcome { go_on, leave };

// Handles one line read at the prompt; leave when the shell should end.
line_outcome handle_line(shell_session& s, const std::string& line) {
    // The trimmed copy serves only to recognise commands. The buffer gets the line with its
    // spaces, which matter when a string runs across lines.
    std::string text = trimmed(line);
    // While a statement is pending, blank lines, `exit` and `help` are passed on as part of its
    // text.
    if (s.continuation == 0) {
        if (text.empty()) return line_outcome::go_on;
        if (text == "exit" || text == "quit") {
            qz_out_styled("Goodbye!", "bright_cyan", true);
            return line_outcome::leave;
        }
        if (text == "help") {
            print_help();
            return line_outcome::go_on;
        }
    }
    if (text == ":cancel") {
        cancel_buffer(s);
        return line_outcome::go_on;
    }
    // The text has at least one character here, since a blank line at count 0 has already
    // returned. At a continuation prompt a leading colon is left for the compiler.
    if (s.continuation == 0 && text[0] == ':') {
        run_colon_command(s, text);
        return line_outcome::go_on;
    }
    if (s.buffer.feed(line, s.interp, s.scope.get()) == qz_statement_buffer::outcome::incomplete)
        ++s.continuation;
    else
        s.continuation = 0;
    return line_outcome::go_on;
}

}  // namespace

void qz_out_styled(const std::string& text, const char* color, bool bold) {
    out_text(styled(text, color, bold) + "\n");
}

void qz_print_banner() {
    qz_out_styled(BANNER_BORDER, "cyan", false);
    if (qz_colors_enabled(stdout)) {
        // The condition has settled the colour question for the whole row, so each piece is styled
        // with force.
        out_text(styled("|", "cyan", false, true) + " " +
                 styled("  Quazelle Interactive Shell  ", "bright_cyan", true, true) + " " +
                 styled("|", "gray", false, true) + " " + styled("Native C Runtime", "bright_magenta", true, true) +
                 "       " + styled("|", "cyan", false, true) + "\n");
    } else {
        out_text("|   Quazelle Interactive Shell   | Native C Runtime    |\n");
    }
    qz_out_styled(BANNER_BORDER, "cyan", false);
    if (qz_state_global().debug) qz_out_styled("  [DEBUG MODE ON]", "bright_yellow", true);
    out_text("  Type help for syntax & builtins, :vars / :project / :clear / :reset, or exit to leave.\n");
    out_text("  At a ... prompt, :cancel drops the unfinished statement; Ctrl-C stops a running one.\n\n");
}

// Splits at white space, with quotes and backslashes keeping characters together. Quoted and bare
// parts that touch join into one word: `:run "my file"s` gives `:run` and `my files`. A blank line
// succeeds with no words, so callers must check for that before using the first one.
bool qz_split_command_words(const std::string& line, std::vector<std::string>* words) {
    auto is_space = [](char c) { return qz_is_space(static_cast<unsigned char>(c)); };
    words->clear();
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && is_space(line[i])) ++i;
        if (i >= n) return true;
        std::string word;
        while (i < n && !is_space(line[i])) {
            char c = line[i];
            if (c == '"' || c == '\'') {
                ++i;
                for (;;) {
                    // The closing quote never came; the words found so far are dropped, so that a
                    // caller is not left with half a command.
                    if (i >= n) {
                        words->clear();
                        return false;
                    }
                    if (line[i] == c) {
                        ++i;
                        break;
                    }
                    // A backslash escapes the next character between double quotes, while between
                    // single quotes it is an ordinary character: "a\b" gives ab and 'a\b' stays as
                    // it is.
                    if (c == '"' && line[i] == '\\' && i + 1 < n) ++i;
                    word += line[i++];
                }
            } else {
                if (c == '\\' && i + 1 < n) ++i;
                word += line[i++];
            }
        }
        // An empty pair of quotes still yields a word, an empty one.
        words->push_back(std::move(word));
    }
}

void qz_run_interactive_shell() {
    qz_enable_ansi_colors();
    qz_print_banner();
    // Declared before the reader so that it outlives it: the completer given to the reader holds a
    // reference to the session.
    shell_session session;
    session.start_runtime();
    qz_line_reader reader(true);
    std::string history_path;
    // Without a path the shell still works, and an editing reader keeps its history in memory
    // only.
    if (qz_history_path(&history_path)) reader.keep_history(history_path);
    // The scope is looked up at each Tab and not captured, so completion follows the new scope
    // after :reset.
    reader.complete_with(
        [&session](const std::string& before_cursor) { return qz_complete(before_cursor, session.scope.get()); });
    std::string line;
    for (;;) {
        // A Ctrl-C that came after the last statement had finished stops nothing.
        qz_os_take_interrupt();
        qz_read_result got = reader.read_line(prompt_for(session.continuation), &line);
        if (got == qz_read_result::end) {
            qz_out_styled("\nLeaving Quazelle.", "bright_magenta", false);
            break;
        }
        if (got == qz_read_result::interrupted) {
            // Ctrl-C drops the line being typed, and at a continuation prompt the whole statement.
            if (session.continuation > 0) cancel_buffer(session);
            continue;
        }
        qz_repl_strip_line_end(line);
        // Copied before the line is handled, because the buffer is empty again once the statement
        // is done. With "if x then" pending and "end" typed, the entry remembered is both lines
        // joined by a line feed.
        std::string before = session.buffer.text();
        if (handle_line(session, line) == line_outcome::leave) break;
        // A statement of several lines comes back from history as one entry.
        if (session.continuation == 0 && trimmed(line) != ":cancel")
            reader.remember(before.empty() ? line : before + "\n" + line);
    }
    // Both ways out of the loop arrive here. At the end of input a pending statement is dropped
    // without being run.
    session.end_runtime();
}
