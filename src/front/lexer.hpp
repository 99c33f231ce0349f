// The lexer: one pass over the bytes of a source text, producing tokens with
// positions and ending with exactly one QZ_TOK_EOF.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/compact_list.hpp"
#include "core/error.hpp"
#include "core/name.hpp"
#include "core/pos.hpp"
#include "platform/bulk_allocator.hpp"

enum qz_token_kind : int {
    QZ_TOK_INT = 0,
    QZ_TOK_FLOAT,
    QZ_TOK_TEXT,
    QZ_TOK_IDENT,
    QZ_TOK_KEYWORD,
    QZ_TOK_PLUS,
    QZ_TOK_MINUS,
    QZ_TOK_MUL,
    QZ_TOK_DIV,
    QZ_TOK_MOD,
    QZ_TOK_POW,
    QZ_TOK_PLUS_EQ,
    QZ_TOK_MINUS_EQ,
    QZ_TOK_MUL_EQ,
    QZ_TOK_DIV_EQ,
    QZ_TOK_MOD_EQ,
    QZ_TOK_POW_EQ,
    QZ_TOK_EQ,
    QZ_TOK_ARROW,
    QZ_TOK_EE,
    QZ_TOK_NE,
    QZ_TOK_LT,
    QZ_TOK_GT,
    QZ_TOK_LTE,
    QZ_TOK_GTE,
    QZ_TOK_LPAREN,
    QZ_TOK_RPAREN,
    QZ_TOK_LSQUARE,
    QZ_TOK_RSQUARE,
    QZ_TOK_LBRACE,
    QZ_TOK_RBRACE,
    QZ_TOK_COMMA,
    QZ_TOK_COLON,
    QZ_TOK_DOT,
    QZ_TOK_AT,
    QZ_TOK_NEWLINE,
    QZ_TOK_EOF,
};

// The 56 keywords, in table order, ending with nullptr.
extern const char* const QZ_KEYWORDS[];

// One piece of an interpolated text literal: literal text, or the raw source
// of an expression between braces with the position of its first byte.
struct qz_str_part {
    int kind = 0;  // 0 literal, 1 expression
    std::string text;
    int line = 0;
    int column = 0;
};

// Small fields first and the pieces in one pointer: a big script has millions of tokens.
struct qz_token {
    int16_t kind = QZ_TOK_EOF;
    int16_t keyword = -1;   // index in QZ_KEYWORDS of a QZ_TOK_KEYWORD; -1 otherwise
    bool has_text = false;  // false for line-break NEWLINE and EOF
    bool is_float = false;
    qz_name sym = nullptr;  // interned text of identifiers and keywords
    double number = 0;
    qz_pos pos;
    std::string text;  // operator as written, identifier (underscores as spaces), number as written, literal value, ";"
    qz_compact_list<qz_str_part> parts;  // pieces of an interpolated literal; empty otherwise
};

// Token arrays of big scripts take their memory in bulk (see qz_bulk_allocator).
using qz_token_list = std::vector<qz_token, qz_bulk_allocator<qz_token>>;

// Lexes `text`. `file` names positions ("<stdin>" when empty). Positions start at
// (line, column) and refer to `source`, which defaults to a source record made
// from `text` itself (interpolation pieces pass the enclosing source).
qz_error qz_lex(const std::string& file, const std::string& text, int line, int column, qz_source_ref source,
                qz_token_list& out);

// Lexes a whole text a batch of tokens at a time, so that the parser can let go
// of the tokens it is done with: a big script need not hold all its tokens at once.
class qz_token_stream {
public:
    // `file` as for qz_lex; positions refer to a source record holding a copy of `text`.
    qz_token_stream(const std::string& file, const std::string& text);
    ~qz_token_stream();
    qz_token_stream(const qz_token_stream&) = delete;
    qz_token_stream& operator=(const qz_token_stream&) = delete;

    // Appends the next batch of tokens to `out`, the last batch ending with EOF
    // (also when the text has a lexical error: error() tells). False once the EOF
    // has been given.
    bool next(std::deque<qz_token>& out);
    // Lexes whatever is left without keeping it, to learn whether the rest of the
    // text has a lexical error.
    void finish();
    const qz_error& error() const { return err_; }

private:
    struct state;
    std::unique_ptr<state> state_;
    qz_error err_;
    bool done_ = false;
};

// Words for a token in parser messages: "token", "end of file", "newline", its text, or "symbol".
std::string qz_token_describe(const qz_token* token);
