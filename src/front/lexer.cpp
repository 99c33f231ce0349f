/*
 * Turns source text into positioned tokens in a single forward pass. A cursor walks the bytes, and
 * lex_one picks a scanner by the byte it stands on; that scanner consumes its input and appends at
 * most one token, or fills in an error and returns false. qz_lex runs this over a whole text and
 * drops the tokens on failure. qz_token_stream runs the same loop in batches, keeps what came
 * before an error and still ends with an EOF. Identifiers are interned on the way and checked
 * against the keyword table.
 */
#include "front/lexer.hpp"

#include <cstdint>
#include <cstdlib>
#include <unordered_map>

// A word's index here is what tokens carry in `keyword`, and the parser's is_kw_in uses it as a
// bit number, so inserting or reordering words shifts both. The closing nullptr ends the loop that
// builds the index.
const char* const QZ_KEYWORDS[] = {
    "say",     "ask",   "if",         "then",  "elif",      "else",    "and",     "or",    "not",    "repeat",
    "times",   "while", "for",        "to",    "step",      "do",      "end",     "make",  "call",   "return",
    "run",     "local", "global",     "break", "continue",  "track",   "untrack", "file",  "wait",   "second",
    "seconds", "ms",    "chance",     "watch", "unwatch",   "inspect", "fuzzy",   "in",    "import", "as",
    "try",     "catch", "finally",    "throw", "blueprint", "from",    "switch",  "match", "case",   "default",
    "hint",    "warn",  "strictness", "None",  "True",      "False",   nullptr,
};

namespace {

// Keyword index by interned name, so classifying an identifier costs one
// pointer-keyed lookup after the intern that every identifier needs anyway.
const std::unordered_map<qz_name, int>& keyword_index() {
    // Built once, on the first call. Interned names are unique, so comparing pointers is enough to
    // find a keyword: "say" maps to 0, "ask" to 1.
    static const std::unordered_map<qz_name, int> table = [] {
        std::unordered_map<qz_name, int> t;
        for (int i = 0; QZ_KEYWORDS[i]; ++i) t.emplace(qz_intern(QZ_KEYWORDS[i]), i);
        return t;
    }();
    return table;
}

struct ident_class {
    qz_name sym;
    int keyword;  // -1 for a plain identifier
};

// Interned names never die, so a small process-wide cache in front of the intern
// table is always valid; it spares the shared table most lookups, since programs
// repeat the same few names.
ident_class classify_identifier(const std::string& text) {
    struct entry {
        qz_name sym = nullptr;
        int keyword = -1;
    };
    static entry cache[1024];
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    // The low ten bits of the hash pick one of 1024 slots. Two names can share a slot, so the
    // stored text is compared before use; on a mismatch the newer name simply replaces the older
    // one.
    entry& e = cache[h & 1023];
    if (e.sym && e.sym->text == text) return {e.sym, e.keyword};
    qz_name sym = qz_intern(text);
    const auto& keywords = keyword_index();
    auto it = keywords.find(sym);
    e.sym = sym;
    e.keyword = it == keywords.end() ? -1 : it->second;
    return {e.sym, e.keyword};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ident_char(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }

// A cursor over bytes it does not own. `line` and `column` describe byte `i`, so `i` must move
// only through advance(), or later positions drift.
struct lexer {
    const char* s;
    size_t n;
    size_t i = 0;
    int line;
    int column;
    qz_source_ref src;
    qz_token_list& out;

    bool at_end() const { return i >= n; }
    // Unchecked: callers test at_end() first. at() is the bounded form and gives '\0' past the
    // end, so lookahead needs no test of its own.
    char cur() const { return s[i]; }
    char at(size_t k) const { return i + k < n ? s[i + k] : '\0'; }

    // Columns count bytes, not characters: a tab adds one, a two-byte UTF-8 character adds two.
    // The byte after a line break has column 0.
    void advance() {
        if (s[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
        ++i;
    }

    qz_pos pos_here() const { return qz_pos{src, line, column}; }

    // The reference points into the token list and holds only until the next push, which may move
    // the storage.
    qz_token& push(int kind, qz_pos pos) {
        qz_token& t = out.emplace_back();
        t.kind = kind;
        t.pos = std::move(pos);
        return t;
    }

    qz_error fail(const qz_pos& pos, const char* title, const std::string& message) {
        qz_error err;
        qz_error_make(err, QZ_ERR_LEXICAL, &pos, title, message);
        return err;
    }
};

// number := digit {digit | '.'} [('e'|'E') ['+'|'-'] digit {digit}]
bool lex_number(lexer& lx, qz_error& err) {
    qz_pos pos = lx.pos_here();
    size_t start = lx.i;
    bool seen_dot = false;
    while (!lx.at_end() && (is_digit(lx.cur()) || lx.cur() == '.')) {
        if (lx.cur() == '.') {
            if (seen_dot) {
                err = lx.fail(pos, "Invalid Syntax", "Invalid number");
                return false;
            }
            seen_dot = true;
        }
        lx.advance();
    }
    // An 'e' belongs to the number only if a digit follows, directly or after a sign. "2e3" is one
    // FLOAT, while "2em" gives INT 2 and then the identifier "em".
    bool exponent = false;
    if (!lx.at_end() && (lx.cur() == 'e' || lx.cur() == 'E')) {
        char c1 = lx.at(1);
        exponent = is_digit(c1) || ((c1 == '+' || c1 == '-') && is_digit(lx.at(2)));
    }
    if (exponent) {
        lx.advance();
        if (lx.cur() == '+' || lx.cur() == '-') lx.advance();
        while (!lx.at_end() && is_digit(lx.cur())) lx.advance();
    }
    bool is_float = seen_dot || exponent;
    qz_token& t = lx.push(is_float ? QZ_TOK_FLOAT : QZ_TOK_INT, std::move(pos));
    t.text.assign(lx.s + start, lx.i - start);
    t.has_text = true;
    // Set for INT tokens as well, so integers beyond 2^53 may be rounded here; `text` keeps the
    // digits as written.
    t.number = std::strtod(t.text.c_str(), nullptr);
    t.is_float = is_float;
    return true;
}

// identifier := (letter | '_') {letter | digit | '_'}, with every '_' kept as a space
void lex_identifier(lexer& lx) {
    qz_pos pos = lx.pos_here();
    size_t start = lx.i;
    while (!lx.at_end() && is_ident_char(lx.cur())) lx.advance();
    // The spaces replace underscores before the lookup, so my_var is interned as "my var". No
    // keyword contains a space, so a name with an underscore is never taken for one.
    std::string text(lx.s + start, lx.i - start);
    for (char& c : text)
        if (c == '_') c = ' ';
    ident_class cls = classify_identifier(text);
    qz_token& t = lx.push(cls.keyword < 0 ? QZ_TOK_IDENT : QZ_TOK_KEYWORD, std::move(pos));
    t.text = std::move(text);
    t.has_text = true;
    t.sym = cls.sym;
    t.keyword = cls.keyword;
}

// The raw text of an interpolated expression, up to its matching '}' (consumed,
// not kept). Quoted sections inside it are copied verbatim so that their braces
// do not count.
bool lex_interpolation(lexer& lx, const qz_pos& quote_pos, std::string& expr, qz_error& err) {
    // Reported at the opening quote of the whole literal, not at the brace.
    auto unclosed = [&] {
        err = lx.fail(quote_pos, "Invalid Syntax", "Unclosed '{' in string interpolation");
        return false;
    };
    // Starts at 1 because the caller has already consumed the '{'. For the remaining bytes {a: 1}}
    // the depth goes 2, 1, 0: the first '}' is kept, the second ends the expression, and expr is
    // "{a: 1}".
    int depth = 1;
    for (;;) {
        if (lx.at_end()) return unclosed();
        char c = lx.cur();
        if (c == '}') {
            lx.advance();
            if (--depth == 0) return true;
            expr += c;
            continue;
        }
        if (c == '{') ++depth;
        expr += c;
        lx.advance();
        if (c != '"' && c != '\'') continue;
        for (;;) {
            if (lx.at_end()) return unclosed();
            char q = lx.cur();
            expr += q;
            lx.advance();
            if (q == c) break;
            // The escaped character is copied along with its backslash, so an escaped quote does
            // not end the section. Nothing is decoded, since expr must stay raw source.
            if (q == '\\') {
                if (lx.at_end()) return unclosed();
                expr += lx.cur();
                lx.advance();
            }
        }
    }
}

// Any other character stands for itself, which is how \{ puts a plain brace into a text and how
// quotes and backslashes are escaped.
char escaped_char(char c) {
    switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        default: return c;
    }
}

// text := quote {char | '\' char | '{' expression '}'} quote
bool lex_text(lexer& lx, qz_error& err) {
    qz_pos pos = lx.pos_here();
    char quote = lx.cur();
    lx.advance();
    // `value` collects the whole literal, `piece` the literal run since the last expression. "hi
    // {name}!" gives the parts "hi ", name and "!", with hi {name}! as the token's text.
    std::string value;
    std::string piece;
    qz_compact_list<qz_str_part> parts;
    bool interpolated = false;
    auto unclosed = [&] {
        err = lx.fail(pos, "Invalid Syntax", std::string("Unclosed string (expected ") + quote + ")");
        return false;
    };
    for (;;) {
        if (lx.at_end()) return unclosed();
        char c = lx.cur();
        if (c == quote) break;
        if (c == '\\') {
            lx.advance();
            if (lx.at_end()) return unclosed();
            char e = escaped_char(lx.cur());
            lx.advance();
            piece += e;
            value += e;
        } else if (c == '{') {
            // Empty runs are skipped, so "{a}{b}" yields just two expression parts. The clear() is
            // needed because a moved-from string has no guaranteed content.
            if (!piece.empty()) {
                parts.push_back(qz_str_part{0, std::move(piece), pos.line, pos.column});
                piece.clear();
            }
            lx.advance();
            // Taken after the '{' is consumed, so it is the position of the expression's first
            // byte: in "x{n}" starting at column 0, that is column 3.
            qz_str_part expr{1, std::string(), lx.line, lx.column};
            if (!lex_interpolation(lx, pos, expr.text, err)) return false;
            value += '{';
            value += expr.text;
            value += '}';
            parts.push_back(std::move(expr));
            interpolated = true;
        } else {
            piece += c;
            value += c;
            lx.advance();
        }
    }
    lx.advance();
    if (interpolated && !piece.empty()) parts.push_back(qz_str_part{0, std::move(piece), pos.line, pos.column});
    qz_token& t = lx.push(QZ_TOK_TEXT, std::move(pos));
    t.text = std::move(value);
    t.has_text = true;
    if (interpolated) t.parts = std::move(parts);
    return true;
}

// Skips a block comment; the lexer stands on its opening '/'.
bool skip_block_comment(lexer& lx, qz_error& err) {
    qz_pos pos = lx.pos_here();
    lx.advance();
    lx.advance();
    for (;;) {
        if (lx.at_end()) {
            err = lx.fail(pos, "Invalid Syntax", "Unclosed block comment (expected */)");
            return false;
        }
        if (lx.cur() == '*' && lx.at(1) == '/') {
            lx.advance();
            lx.advance();
            return true;
        }
        lx.advance();
    }
}

// An operator of one or two bytes; one is already known to start here.
void push_operator(lexer& lx, int kind, size_t length) {
    // Pushed before the cursor moves, so the token's position is the operator's first byte.
    qz_token& t = lx.push(kind, lx.pos_here());
    t.text.assign(lx.s + lx.i, length);
    t.has_text = true;
    for (size_t k = 0; k < length; ++k) lx.advance();
}

// Single-byte operators and the compound token that '=' after them makes (0: none).
struct operator_rule {
    int single;
    int with_eq;
};

// -1 marks a byte that starts no operator. '=' and '!' are missing because lex_operator handles
// them before asking.
operator_rule operator_for(char c) {
    switch (c) {
        case '+': return {QZ_TOK_PLUS, QZ_TOK_PLUS_EQ};
        case '-': return {QZ_TOK_MINUS, QZ_TOK_MINUS_EQ};
        case '*': return {QZ_TOK_MUL, QZ_TOK_MUL_EQ};
        case '/': return {QZ_TOK_DIV, QZ_TOK_DIV_EQ};
        case '%': return {QZ_TOK_MOD, QZ_TOK_MOD_EQ};
        case '^': return {QZ_TOK_POW, QZ_TOK_POW_EQ};
        case '<': return {QZ_TOK_LT, QZ_TOK_LTE};
        case '>': return {QZ_TOK_GT, QZ_TOK_GTE};
        case '(': return {QZ_TOK_LPAREN, 0};
        case ')': return {QZ_TOK_RPAREN, 0};
        case '[': return {QZ_TOK_LSQUARE, 0};
        case ']': return {QZ_TOK_RSQUARE, 0};
        case '{': return {QZ_TOK_LBRACE, 0};
        case '}': return {QZ_TOK_RBRACE, 0};
        case ',': return {QZ_TOK_COMMA, 0};
        case ':': return {QZ_TOK_COLON, 0};
        case '.': return {QZ_TOK_DOT, 0};
        case '@': return {QZ_TOK_AT, 0};
        default: return {-1, 0};
    }
}

bool lex_operator(lexer& lx, qz_error& err) {
    char c = lx.cur();
    char next = lx.at(1);
    // The two-byte forms are tried first, so "===" reads as "==" and then "=". At the end of the
    // text `next` is '\0' and a single '=' results.
    if (c == '=') {
        if (next == '=')
            push_operator(lx, QZ_TOK_EE, 2);
        else if (next == '>')
            push_operator(lx, QZ_TOK_ARROW, 2);
        else
            push_operator(lx, QZ_TOK_EQ, 1);
        return true;
    }
    if (c == '!') {
        if (next != '=') {
            err = lx.fail(lx.pos_here(), "Illegal Character", "'=' expected after '!'");
            return false;
        }
        push_operator(lx, QZ_TOK_NE, 2);
        return true;
    }
    operator_rule rule = operator_for(c);
    if (rule.single < 0) {
        err = lx.fail(lx.pos_here(), "Illegal Character", std::string("'") + c + "'");
        return false;
    }
    if (rule.with_eq && next == '=')
        push_operator(lx, rule.with_eq, 2);
    else
        push_operator(lx, rule.single, 1);
    return true;
}

// Needs a byte to read. Each success consumes at least one byte, which is what makes the callers'
// loops end, even when blanks or comments add no token.
bool lex_one(lexer& lx, qz_error& err) {
    char c = lx.cur();
    switch (c) {
        case ' ':
        case '\t':
        case '\r': lx.advance(); return true;
        case '\n': {
            lx.push(QZ_TOK_NEWLINE, lx.pos_here());
            lx.advance();
            return true;
        }
        case ';': {
            // Shares its kind with a line break, so it separates statements the same way; only the
            // text ";" tells them apart.
            qz_token& t = lx.push(QZ_TOK_NEWLINE, lx.pos_here());
            t.text = ";";
            t.has_text = true;
            lx.advance();
            return true;
        }
        // Stops in front of the line break, so a line ending in a comment still produces its
        // NEWLINE.
        case '#':
            while (!lx.at_end() && lx.cur() != '\n') lx.advance();
            return true;
        case '"':
        case '\'': return lex_text(lx, err);
        default: break;
    }
    // Has to come before lex_operator, which would read the '/' as a division.
    if (c == '/' && lx.at(1) == '*') return skip_block_comment(lx, err);
    if (is_digit(c)) return lex_number(lx, err);
    if (is_alpha(c) || c == '_') {
        lex_identifier(lx);
        return true;
    }
    return lex_operator(lx, err);
}

}  // namespace

qz_error qz_lex(const std::string& file, const std::string& text, int line, int column, qz_source_ref source,
                qz_token_list& out) {
    out.clear();
    // An interpolated piece is lexed with its enclosing source and its own starting line and
    // column, so its errors point into the original text.
    if (!source) source = qz_source_new(file.empty() ? "<stdin>" : file, text);
    lexer lx{text.data(), text.size(), 0, line, column, std::move(source), out};
    // Typical code makes about one token per five bytes.
    out.reserve(text.size() / 3 + 8);
    qz_error err;
    while (!lx.at_end()) {
        if (!lex_one(lx, err)) {
            out.clear();
            return err;
        }
    }
    lx.push(QZ_TOK_EOF, lx.pos_here());
    return err;
}

// `lx` writes into `batch` by reference and reads the text owned by the source it holds, so a
// state must stay at one address; the unique_ptr sees to that.
struct qz_token_stream::state {
    qz_token_list batch;
    lexer lx;
    explicit state(const qz_source_ref& source)
        : lx{source->text.data(), source->text.size(), 0, 0, 0, source, batch} {}
};

qz_token_stream::qz_token_stream(const std::string& file, const std::string& text)
    : state_(std::make_unique<state>(qz_source_new(file.empty() ? "<stdin>" : file, text))) {}

// Defined here because destroying the unique_ptr needs the complete state type.
qz_token_stream::~qz_token_stream() = default;

bool qz_token_stream::next(std::deque<qz_token>& out) {
    if (done_) return false;
    constexpr size_t BATCH = 256;
    lexer& lx = state_->lx;
    state_->batch.clear();
    // The limit counts tokens, not bytes. If the text ends exactly at the 256th token, the EOF
    // joins the same batch as number 257.
    while (!lx.at_end() && state_->batch.size() < BATCH) {
        if (!lex_one(lx, err_)) break;
    }
    if (err_.failed() || lx.at_end()) {
        // The parser stops at the EOF, wherever the lexing stopped.
        lx.push(QZ_TOK_EOF, lx.pos_here());
        done_ = true;
    }
    for (qz_token& t : state_->batch) out.push_back(std::move(t));
    return true;
}

// Returns at once if the EOF was already given; otherwise any error found stays in err_ for
// error().
void qz_token_stream::finish() {
    std::deque<qz_token> rest;
    while (next(rest)) rest.clear();
}

// The kind is tested before the text, so a ';' is also described as "newline".
std::string qz_token_describe(const qz_token* token) {
    if (!token) return "token";
    if (token->kind == QZ_TOK_EOF) return "end of file";
    if (token->kind == QZ_TOK_NEWLINE) return "newline";
    if (!token->has_text) return "symbol";
    return token->text;
}
