/*
 * Works out what Tab can offer for the text before the cursor. The line is first scanned for a
 * text literal that is still open: inside one, the typed part is treated as a path and matched
 * against a folder's entries. Otherwise the word is found by walking back from the cursor and
 * matched against scope names and keywords. Either way the result says where the replaced part
 * starts, so the caller can swap in a whole candidate.
 */
#include "cli/completion.hpp"

#include <algorithm>

#include "core/name.hpp"
#include "front/lexer.hpp"
#include "platform/os.hpp"

namespace {

// Setting bit 0x20 folds upper case onto lower case, so one range covers both. Bytes from 0x80 up
// count as word bytes, so a UTF-8 name is not cut in the middle.
bool is_word_byte(unsigned char c) {
    return c == '_' || c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Where the text literal still open at the end of `line` starts (after its
// quote), or npos when every literal is closed.
size_t open_literal_start(const std::string& line) {
    char quote = 0;
    size_t start = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            // The byte after a backslash is skipped, so an escaped quote does not close the
            // literal.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            start = i + 1;
        } else if (c == '#') {
            return std::string::npos;  // the rest is a comment
        }
    }
    // start keeps its value after a literal closes, so quote decides whether it still means
    // anything.
    return quote ? start : std::string::npos;
}

std::vector<std::string> file_candidates(const std::string& typed) {
    size_t sep = typed.find_last_of("/\\");
    // The folder keeps its separator so that it can be put back before each name: "src/ma" splits
    // into "src/" and "ma".
    std::string folder = sep == std::string::npos ? std::string() : typed.substr(0, sep + 1);
    std::string base = sep == std::string::npos ? typed : typed.substr(sep + 1);
    std::vector<std::string> names;
    if (!qz_os_list_dir(folder.empty() ? "." : folder, &names)) return {};
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const std::string& name : names) {
        // Names starting with a dot are offered only once a dot has been typed.
        if (!starts_with(name, base) || (name[0] == '.' && (base.empty() || base[0] != '.'))) continue;
        std::string path = folder + name;
        // The closing slash lets the next Tab go on inside the folder.
        out.push_back(qz_os_stat(path).is_dir ? path + "/" : path);
    }
    return out;
}

// Keeps the first place of a word, so a name bound in several scopes appears once, at its
// innermost position.
void add_unique(std::vector<std::string>& out, std::string word) {
    if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(std::move(word));
}

std::vector<std::string> name_candidates(const std::string& typed, const qz_scope* scope) {
    std::vector<std::string> out;
    // Finds the outermost scope, which is held back so that its names come last. A null scope
    // leaves global null, and only keywords are offered.
    const qz_scope* global = scope;
    while (global && global->parent) global = global->parent.get();
    auto add_names = [&](const qz_scope* s) {
        s->for_each_entry([&](qz_name name, const qz_scope_entry&) {
            // Names are compared in their underscored spelling, the form that is also inserted.
            std::string word = qz_underscored(qz_name_text(name));
            if (starts_with(word, typed)) add_unique(out, std::move(word));
        });
    };
    // Goes from the innermost scope outwards and stops before the global one. When scope is itself
    // global, this adds nothing.
    for (const qz_scope* s = scope; s && s != global; s = s->parent.get()) add_names(s);
    for (int i = 0; QZ_KEYWORDS[i]; ++i)
        if (starts_with(QZ_KEYWORDS[i], typed)) add_unique(out, QZ_KEYWORDS[i]);
    if (global) add_names(global);
    return out;
}

}  // namespace

qz_completion qz_complete(const std::string& before_cursor, const qz_scope* scope) {
    qz_completion result;
    size_t literal = open_literal_start(before_cursor);
    if (literal != std::string::npos) {
        result.word_start = literal;
        result.candidates = file_candidates(before_cursor.substr(literal));
        return result;
    }
    size_t start = before_cursor.size();
    while (start > 0 && is_word_byte(static_cast<unsigned char>(before_cursor[start - 1]))) --start;
    // Set before the early return, so the position is valid even without candidates.
    result.word_start = start;
    // A number or a blank has nothing to complete.
    if (start == before_cursor.size() || (before_cursor[start] >= '0' && before_cursor[start] <= '9')) return result;
    result.candidates = name_candidates(before_cursor.substr(start), scope);
    return result;
}
