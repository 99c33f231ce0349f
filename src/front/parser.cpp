/*
 * Gives the parser its token access and the two entry points. Tokens come from a finished list or
 * from a stream, through a window that grows on demand and is trimmed as parsing advances. Both
 * entry points run qz_parse_all and leave no nodes behind on failure.
 */
#include "front/parser.hpp"

#include "front/parser_internal.hpp"

const qz_token& qz_parser::eof_fallback() {
    static const qz_token eof;
    return eof;
}

// With window_start 300 and 50 tokens held, i = 349 is window[49], and 350 fetches another batch.
// Past the end the last token, the EOF, is returned. `i` must not lie before window_start.
const qz_token& qz_parser::streamed(size_t i) const {
    while (i - window_start >= window.size() && stream->next(window)) {}
    if (i - window_start < window.size()) return window[i - window_start];
    return window.empty() ? eof_fallback() : window.back();
}

void qz_parser::drop_consumed() {
    if (!stream) return;
    // The last token stays: past the end it stands for the current one.
    for (; window_start < index && window.size() > 1; ++window_start) window.pop_front();
}

bool qz_parser::is_kw_in(qz_kw_set set) const {
    const qz_token& t = cur();
    // Bit k stands for QZ_KEYWORDS[k].
    return t.kind == QZ_TOK_KEYWORD && t.keyword >= 0 && (set >> t.keyword & 1);
}

void qz_parser::skip_newlines() {
    while (is(QZ_TOK_NEWLINE)) adv();
}

void qz_parser::skip_one_newline() {
    if (is(QZ_TOK_NEWLINE)) adv();
}

bool qz_parser::accept(int kind) {
    if (!is(kind)) return false;
    adv();
    return true;
}

bool qz_parser::accept_kw(qz_kw kw) {
    if (!is_kw(kw)) return false;
    adv();
    return true;
}

bool qz_parser::fail(const qz_token& tok, const std::string& message) {
    qz_error_make(err, QZ_ERR_SYNTAX, tok.pos.present() ? &tok.pos : nullptr, "Invalid Syntax", message);
    return false;
}

qz_error qz_parse_program(const qz_token_list& tokens, qz_node_list& out) {
    qz_parser p(tokens);
    if (!qz_parse_all(p, out)) out.clear();
    return std::move(p.err);
}

qz_error qz_compile_source(const std::string& file, const std::string& text, qz_node_list& out) {
    out.clear();
    qz_token_stream tokens(file, text);
    qz_parser p(tokens);
    bool parsed = qz_parse_all(p, out);
    // A lexical error anywhere in the text is the one reported, even after a
    // syntax error before it.
    tokens.finish();
    // Checked even when parsing succeeded, because the stream ends with an ordinary EOF at the bad
    // byte.
    if (tokens.error().failed()) {
        out.clear();
        return tokens.error();
    }
    if (!parsed) out.clear();
    return std::move(p.err);
}
