#include "front/parser.hpp"

#include "front/parser_internal.hpp"

const qz_token& qz_parser::eof_fallback() {
    static const qz_token eof;
    return eof;
}

bool qz_parser::is_kw_in(qz_kw_set set) const {
    const qz_token& t = cur();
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
    qz_token_list tokens;
    qz_error err = qz_lex(file, text, 0, 0, nullptr, tokens);
    if (err.failed()) return err;
    return qz_parse_program(tokens, out);
}
