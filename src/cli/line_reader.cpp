#include "cli/line_reader.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text.hpp"
#include "platform/os.hpp"

#if defined(QZ_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace {

// Length of the colour sequence starting at `at`, or 0 when none starts there.
size_t sgr_length(const std::string& text, size_t at) {
    if (text[at] != '\033' || at + 1 >= text.size() || text[at + 1] != '[') return 0;
    size_t j = at + 2;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
    return j < text.size() && text[j] == 'm' ? j + 1 - at : 0;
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

void set_up_editor() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    editor_locale locale;
    rl_readline_name = "quazelle";
    rl_initialize();
    using_history();
    // A tab is indentation in a script, not a request to complete file names.
    rl_bind_key('\t', rl_insert);
}

bool is_blank(const std::string& text) {
    for (char c : text)
        if (!qz_is_space(static_cast<unsigned char>(c))) return false;
    return true;
}
#endif

}  // namespace

std::string qz_prompt_for_editor(const std::string& prompt) {
    std::string out;
    out.reserve(prompt.size() + 8);
    std::string pending;     // marked sequences not yet followed by a visible character
    size_t last_visible = std::string::npos;  // where in `out` the latest visible character sits
    size_t i = 0;
    while (i < prompt.size()) {
        if (size_t n = sgr_length(prompt, i)) {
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
#else
    (void)allow_editing;
#endif
}

bool qz_line_reader::read_line(const std::string& prompt, std::string* line) {
    return editing_ ? read_edited(prompt, line) : read_plain(prompt, line);
}

bool qz_line_reader::read_plain(const std::string& prompt, std::string* line) {
    qz_os_write(stdout, prompt);
    std::fflush(stdout);
    return qz_os_read_input_line(line, QZ_LINE_PIECE);
}

bool qz_line_reader::read_edited(const std::string& prompt, std::string* line) {
#if defined(QZ_HAVE_LIBEDIT)
    std::fflush(stdout);
    std::fflush(stderr);
    char* text = nullptr;
    {
        editor_locale locale;
        text = readline(qz_prompt_for_editor(prompt).c_str());
    }
    if (!text) return false;
    line->assign(text);
    std::free(text);
    // Blank lines and direct repeats would only make the way back through history longer.
    if (!is_blank(*line) && *line != last_history_) {
        add_history(line->c_str());
        last_history_ = *line;
    }
    return true;
#else
    return read_plain(prompt, line);
#endif
}
