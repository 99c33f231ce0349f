#include "cli/line_reader.hpp"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/history.hpp"
#include "core/text.hpp"
#include "runtime/terminal.hpp"
#include "platform/os.hpp"

#if defined(QZ_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace {

bool is_blank_text(const std::string& text) {
    for (char c : text)
        if (!qz_is_space(static_cast<unsigned char>(c))) return false;
    return true;
}

#if defined(QZ_HAVE_LIBEDIT)

// The editor decodes typed bytes by the C library's character type, and the
// program runs in the "C" locale, where every byte above 127 would be dropped:
// while the editor works, the user's locale is in force (UTF-8 when that is
// the plain C one).
class editor_locale {
public:
    editor_locale() {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        saved_ = current ? current : "C";
        const char* chosen = std::setlocale(LC_CTYPE, "");
        if (!chosen || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0)
            std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    ~editor_locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    editor_locale(const editor_locale&) = delete;
    editor_locale& operator=(const editor_locale&) = delete;

private:
    std::string saved_;
};

// What Tab offers; set by the reader that edits.
std::function<qz_completion(const std::string&)> g_completer;
// Set when Ctrl-C ended the line being edited.
bool g_line_interrupted = false;

// The editor takes its keys from here: one character, decoded from UTF-8, or
// a line end standing in for Ctrl-C (which also comes as byte 3 when the
// terminal delivers it as a key).
int read_key(FILE* in) {
    int b = qz_os_read_input_byte(in);
    if (b == QZ_OS_INPUT_INTERRUPTED || b == 3) {
        g_line_interrupted = true;
        return '\n';
    }
    if (b < 0xC0) return b < 0 ? -1 : b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    int code = b & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        int next = qz_os_read_input_byte(in);
        if (next < 0x80 || next > 0xBF) return next < 0 ? -1 : next;
        code = code << 6 | (next & 0x3F);
    }
    return code;
}

std::vector<std::string> g_matches;

char* next_match(const char*, int state) {
    static size_t at = 0;
    if (state == 0) at = 0;
    return at < g_matches.size() ? strdup(g_matches[at++].c_str()) : nullptr;
}

// The editor replaces its own idea of the word (from `start`) with a match; the
// candidates are rewritten to start there.
char** attempt_completion(const char*, int start, int end) {
    rl_attempted_completion_over = 1;
    if (!g_completer) return nullptr;
    // The editor counts characters, the line buffer holds bytes: stay inside it.
    std::string before(rl_line_buffer, std::min(std::strlen(rl_line_buffer), static_cast<size_t>(end)));
    qz_completion found = g_completer(before);
    size_t editor_start = std::min(before.size(), static_cast<size_t>(start));
    if (found.candidates.empty()) {
        // Tab on a blank line indents it.
        if (!before.empty() && !is_blank_text(before)) return nullptr;
        rl_insert_text("\t");
        return nullptr;
    }
    g_matches.clear();
    for (const std::string& word : found.candidates) {
        if (found.word_start >= editor_start)
            g_matches.push_back(before.substr(editor_start, found.word_start - editor_start) + word);
        else
            g_matches.push_back(word.substr(std::min(word.size(), editor_start - found.word_start)));
    }
    return rl_completion_matches(before.c_str() + editor_start, next_match);
}

void set_up_editor() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    editor_locale locale;
    rl_readline_name = "quazelle";
    // Ctrl-C is the program's own (it ends the line); the editor installs no handlers.
    rl_catch_signals = 0;
    rl_getc_function = read_key;
    rl_attempted_completion_function = attempt_completion;
    static char word_breaks[] = " \t\n\"'()[]{},;:+-*%<>=!&|^~";
    rl_completer_word_break_characters = word_breaks;
    rl_completion_append_character = '\0';
    rl_sort_completion_matches = 0;
    rl_initialize();
    using_history();
    stifle_history(static_cast<int>(QZ_SHELL_HISTORY_LIMIT));
}

#elif defined(_WIN32)

// The console as the line editor sees it.
class system_console : public qz_edit_console {
public:
    bool read_key(qz_key* key) override { return qz_os_read_console_key(key); }
    void measure(int* columns, int* cursor_column) override { qz_os_console_measure(columns, cursor_column); }
    void write(const std::string& text) override { qz_os_write(stdout, text); }
};

#endif

}  // namespace

std::string qz_prompt_for_editor(const std::string& prompt) {
    std::string out;
    out.reserve(prompt.size() + 8);
    std::string pending;                      // marked sequences not yet followed by a visible character
    size_t last_visible = std::string::npos;  // where in `out` the latest visible character sits
    size_t i = 0;
    while (i < prompt.size()) {
        if (size_t n = qz_ansi_color_length(prompt, i)) {
            pending += '\001';
            pending.append(prompt, i, n);
            pending += '\002';
            i += n;
            continue;
        }
        out += pending;
        pending.clear();
        last_visible = out.size();
        out += prompt[i++];
    }
    if (!pending.empty()) {
        if (last_visible == std::string::npos)
            out += pending;
        else
            out.insert(last_visible, pending);
    }
    return out;
}

qz_line_reader::qz_line_reader(bool allow_editing) {
#if defined(QZ_HAVE_LIBEDIT)
    editing_ = allow_editing && qz_os_is_terminal(stdin) && qz_os_is_terminal(stdout);
    if (editing_) set_up_editor();
#elif defined(_WIN32)
    // Only consoles that take single keys and cursor moves can be edited on.
    editing_ = allow_editing && qz_os_console_keys_begin();
    if (editing_) qz_os_console_keys_end();
#else
    (void)allow_editing;
#endif
}

qz_line_reader::~qz_line_reader() {
#if defined(QZ_HAVE_LIBEDIT)
    if (editing_) g_completer = nullptr;
#endif
}

void qz_line_reader::keep_history(const std::string& path) {
#if defined(QZ_HAVE_LIBEDIT)
    if (!editing_) return;
    history_path_ = path;
    for (const std::string& entry : qz_history_load(path)) add_history(entry.c_str());
    if (history_length > 0) last_history_ = history_get(history_base + history_length - 1)->line;
#elif defined(_WIN32)
    if (!editing_) return;
    history_path_ = path;
    for (const std::string& entry : qz_history_load(path)) editor_.add_history(entry);
    if (!editor_.history().empty()) last_history_ = editor_.history().back();
#else
    (void)path;
#endif
}

void qz_line_reader::remember(const std::string& entry) {
    // Blank lines and direct repeats would only make the way back through history longer.
    if (!editing_ || is_blank_text(entry) || entry == last_history_) return;
#if defined(QZ_HAVE_LIBEDIT)
    add_history(entry.c_str());
#elif defined(_WIN32)
    editor_.add_history(entry);
#endif
    last_history_ = entry;
    if (!history_path_.empty()) qz_history_append(history_path_, entry);
}

void qz_line_reader::complete_with(std::function<qz_completion(const std::string&)> completer) {
#if defined(QZ_HAVE_LIBEDIT)
    if (editing_) g_completer = std::move(completer);
#elif defined(_WIN32)
    if (editing_) editor_.complete_with(std::move(completer));
#else
    (void)completer;
#endif
}

qz_read_result qz_line_reader::read_line(const std::string& prompt, std::string* line) {
    return editing_ ? read_edited(prompt, line) : read_plain(prompt, line);
}

qz_read_result qz_line_reader::read_plain(const std::string& prompt, std::string* line) {
    qz_os_write(stdout, prompt);
    std::fflush(stdout);
    if (qz_os_read_input_line(line, QZ_WHOLE_LINE)) return qz_read_result::line;
    line->clear();
    return qz_os_input_interrupted(stdin) ? qz_read_result::interrupted : qz_read_result::end;
}

qz_read_result qz_line_reader::read_edited(const std::string& prompt, std::string* line) {
#if defined(QZ_HAVE_LIBEDIT)
    std::fflush(stdout);
    std::fflush(stderr);
    char* text = nullptr;
    g_line_interrupted = false;
    {
        editor_locale locale;
        text = readline(qz_prompt_for_editor(prompt).c_str());
    }
    bool got = text != nullptr;
    line->assign(got ? text : "");
    std::free(text);
    if (g_line_interrupted) {
        line->clear();
        return qz_read_result::interrupted;
    }
    return got ? qz_read_result::line : qz_read_result::end;
#elif defined(_WIN32)
    std::fflush(stdout);
    std::fflush(stderr);
    if (!qz_os_console_keys_begin()) return read_plain(prompt, line);
    system_console console;
    qz_edit_status status = editor_.read(prompt, console);
    qz_os_console_keys_end();
    line->assign(status == qz_edit_status::done ? editor_.line() : "");
    if (status == qz_edit_status::done) return qz_read_result::line;
    return status == qz_edit_status::interrupted ? qz_read_result::interrupted : qz_read_result::end;
#else
    return read_plain(prompt, line);
#endif
}
