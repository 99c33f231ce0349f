/*
 * Builds ANSI-styled strings and carries bytes to standard output and standard error. The styling
 * functions first ask whether standard output takes colour, then switch escape processing on and
 * join prefix codes, text and a closing reset. A styled string stays ordinary data until
 * qz_write_terminal, which asks again for the stream it really writes to and strips the colour
 * sequences when that stream has none. Writes and flushes share one failure path that ends the
 * process. The state kept between calls is ansi_ready in the global record.
 */
#include "runtime/terminal.hpp"

#include <cerrno>
#include <cstdlib>

#include "core/render.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"
#include "runtime/state.hpp"

// The lookup normalises the requested name but not the table, so names here must be lower case
// with underscores. The null entry must stay last, because the search stops there.
const qz_color_entry FG_COLORS[] = {
    {"reset", "\033[0m"},         {"bold", "\033[1m"},
    {"dim", "\033[2m"},           {"italic", "\033[3m"},
    {"underline", "\033[4m"},     {"black", "\033[30m"},
    {"red", "\033[31m"},          {"green", "\033[32m"},
    {"yellow", "\033[33m"},       {"blue", "\033[34m"},
    {"magenta", "\033[35m"},      {"cyan", "\033[36m"},
    {"white", "\033[37m"},        {"gray", "\033[90m"},
    {"grey", "\033[90m"},         {"bright_red", "\033[91m"},
    {"bright_green", "\033[92m"}, {"bright_yellow", "\033[93m"},
    {"bright_blue", "\033[94m"},  {"bright_magenta", "\033[95m"},
    {"bright_cyan", "\033[96m"},  {"bright_white", "\033[97m"},
    {nullptr, nullptr},
};

const qz_color_entry BG_COLORS[] = {
    {"black", "\033[40m"},          {"red", "\033[41m"},           {"green", "\033[42m"},
    {"yellow", "\033[43m"},         {"blue", "\033[44m"},          {"magenta", "\033[45m"},
    {"cyan", "\033[46m"},           {"white", "\033[47m"},         {"gray", "\033[100m"},
    {"grey", "\033[100m"},          {"bright_red", "\033[101m"},   {"bright_green", "\033[102m"},
    {"bright_yellow", "\033[103m"}, {"bright_blue", "\033[104m"},  {"bright_magenta", "\033[105m"},
    {"bright_cyan", "\033[106m"},   {"bright_white", "\033[107m"}, {nullptr, nullptr},
};

const char* const RAINBOW_CODES[5] = {"\033[96m", "\033[92m", "\033[93m", "\033[95m", "\033[94m"};

namespace {

constexpr const char* RESET = "\033[0m";
// Sizes the key buffer on the stack in qz_lookup_ansi; the characters of a name beyond it are
// ignored.
constexpr size_t COLOR_NAME_LIMIT = 63;

bool colors_on_stdout() { return qz_colors_enabled(stdout); }

}  // namespace

void qz_enable_ansi_colors() {
    qz_state& state = qz_state_global();
    if (state.ansi_ready) return;
    qz_os_enable_console_escapes();
    state.ansi_ready = true;  // even when a redirected stream had no console mode to change
}

bool qz_colors_enabled(std::FILE* stream) {
    std::string value;
    // A NO_COLOR that is set but empty does not switch colour off.
    if (qz_os_getenv("NO_COLOR", &value) && !value.empty()) return false;
    if (qz_os_getenv("TERM", &value) && value == "dumb") return false;
    return qz_os_is_terminal(stream ? stream : stdout);
}

const char* qz_lookup_ansi(const qz_color_entry* table, std::string_view name) {
    char key[COLOR_NAME_LIMIT + 1];
    size_t n = 0;
    // The loop stops at the buffer's limit, so no name can overrun it. "Bright Red" becomes
    // "bright_red" and matches.
    for (; n < name.size() && n < COLOR_NAME_LIMIT; ++n) {
        char c = name[n];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        key[n] = c == ' ' ? '_' : c;
    }
    std::string_view wanted(key, n);
    for (const qz_color_entry* e = table; e && e->name; ++e)
        if (wanted == e->name) return e->code;
    return nullptr;
}

bool qz_style_text(std::string_view text, const char* fg, const char* bg, bool bold, bool underline, bool dim,
                   bool force, std::string* out, std::string* error) {
    if (error) error->clear();
    // The colour names are looked up only after this return, so an unknown name goes unreported
    // when the text stays plain.
    if (!force && !colors_on_stdout()) {
        if (out) out->assign(text);
        return true;
    }
    qz_enable_ansi_colors();
    std::string styled;
    if (bold) styled += "\033[1m";
    if (dim) styled += "\033[2m";
    if (underline) styled += "\033[4m";
    if (fg && *fg) {
        const char* code = qz_lookup_ansi(FG_COLORS, fg);
        if (!code) {
            if (error) *error = qz_format_cut(128, "Unknown text color '%s'", fg);
            // Leaves *out as it was, since the result is handed over only at the end.
            return false;
        }
        styled += code;
    }
    if (bg && *bg) {
        const char* code = qz_lookup_ansi(BG_COLORS, bg);
        if (!code) {
            if (error) *error = qz_format_cut(128, "Unknown background color '%s'", bg);
            return false;
        }
        styled += code;
    }
    // Noted before the text is added, because the reset belongs only after at least one opening
    // code. Bold with red gives ESC[1m, ESC[31m, the text, then ESC[0m; no style at all gives the
    // bare text.
    bool styled_any = !styled.empty();
    styled += text;
    if (styled_any) styled += RESET;
    if (out) *out = std::move(styled);
    return true;
}

std::string qz_rainbow_text(std::string_view text, bool force) {
    if (!force && !colors_on_stdout()) return std::string(text);
    qz_enable_ansi_colors();
    std::string out;
    // Room for the worst case: a 5-byte code plus the character itself is 6 bytes each, and the
    // final reset takes 4.
    out.reserve(text.size() * 6 + 4);
    size_t painted = 0;
    for (char c : text) {
        // Blanks get no code and do not advance the cycle, so in "a b" the letters take the first
        // and second colours.
        if (!qz_is_space(static_cast<unsigned char>(c))) out += RAINBOW_CODES[painted++ % 5];
        out += c;
    }
    if (painted) out += RESET;
    return out;
}

// Needs `at` to be inside the text. For ESC[31m at 0 the scan starts at 2, stops on the 'm' at 4
// and returns 5. A sequence that is cut short or ends in another letter gives 0.
size_t qz_ansi_color_length(std::string_view text, size_t at) {
    if (text[at] != '\033' || at + 1 >= text.size() || text[at + 1] != '[') return 0;
    size_t j = at + 2;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
    return j < text.size() && text[j] == 'm' ? j + 1 - at : 0;
}

std::string qz_strip_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // When this is 0 the byte is copied as it stands, so escape sequences other than colour
        // survive.
        if (size_t n = qz_ansi_color_length(text, i)) {
            i += n;
            continue;
        }
        out += text[i++];
    }
    return out;
}

namespace {

// Output is lost: nothing written later could arrive whole, so the program
// ends here, without flushing anything again on the way out.
[[noreturn]] void output_failed(std::FILE* stream) {
    // Saved first, since the calls below may overwrite errno.
    int cause = errno;
    // When standard error is the stream that failed, there is nowhere left to report it.
    if (stream != stderr) {
        std::string message = "Could not write to standard output: " + qz_os_error_text(cause) + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fflush(stderr);
    }
    std::_Exit(1);
}

}  // namespace

void qz_write_stream(std::FILE* stream, std::string_view bytes) {
    // Cleared so that a failure is not explained by a stale cause from some earlier call.
    errno = 0;
    if (!bytes.empty() && !qz_os_write(stream, bytes)) output_failed(stream);
}

void qz_flush_stream(std::FILE* stream) {
    errno = 0;
    // A flush can succeed although an earlier write failed; the stream's error flag still reveals
    // that loss.
    if (std::fflush(stream) != 0 || std::ferror(stream)) output_failed(stream);
}

void qz_write_terminal(std::string_view text, bool to_stderr) {
    std::FILE* stream = to_stderr ? stderr : stdout;
    if (qz_colors_enabled(stream)) {
        qz_enable_ansi_colors();
        qz_write_stream(stream, text);
    } else {
        qz_write_stream(stream, qz_strip_ansi(text));
    }
    qz_write_stream(stream, "\n");
    qz_flush_stream(stream);
}

std::string qz_highlight_value(const qz_value& v, bool top_level) {
    if (!qz_colors_enabled(stdout)) return qz_value_display(v);
    qz_enable_ansi_colors();
    return qz_highlight_colored(v, top_level);
}
