// Parser internals shared by the expression, statement and compound-statement
// files: the cursor, keyword ids, failure helpers and the depth guard.
//
// Internal parse functions return true on success and fill their out-parameter;
// on failure they return false, the first error is kept in the cursor and
// everything built so far is released by its owners going out of scope.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "front/parser.hpp"

// Keyword ids: indices into QZ_KEYWORDS, in its order.
enum qz_kw : int {
    KW_SAY,
    KW_ASK,
    KW_IF,
    KW_THEN,
    KW_ELIF,
    KW_ELSE,
    KW_AND,
    KW_OR,
    KW_NOT,
    KW_REPEAT,
    KW_TIMES,
    KW_WHILE,
    KW_FOR,
    KW_TO,
    KW_STEP,
    KW_DO,
    KW_END,
    KW_MAKE,
    KW_CALL,
    KW_RETURN,
    KW_RUN,
    KW_LOCAL,
    KW_GLOBAL,
    KW_BREAK,
    KW_CONTINUE,
    KW_TRACK,
    KW_UNTRACK,
    KW_FILE,
    KW_WAIT,
    KW_SECOND,
    KW_SECONDS,
    KW_MS,
    KW_CHANCE,
    KW_WATCH,
    KW_UNWATCH,
    KW_INSPECT,
    KW_FUZZY,
    KW_IN,
    KW_IMPORT,
    KW_AS,
    KW_TRY,
    KW_CATCH,
    KW_FINALLY,
    KW_THROW,
    KW_BLUEPRINT,
    KW_FROM,
    KW_SWITCH,
    KW_MATCH,
    KW_CASE,
    KW_DEFAULT,
    KW_HINT,
    KW_WARN,
    KW_STRICTNESS,
    KW_NONE,
    KW_TRUE,
    KW_FALSE,
    KW_COUNT,
};

// A set of keywords (block terminators, operand-ending words) as a bit mask.
using qz_kw_set = uint64_t;
static_assert(KW_COUNT <= 64);

constexpr qz_kw_set qz_kws() { return 0; }
template <typename... Rest>
constexpr qz_kw_set qz_kws(qz_kw first, Rest... rest) {
    return (qz_kw_set{1} << first) | qz_kws(rest...);
}

struct qz_parser {
    // Parses a list of tokens lexed before.
    explicit qz_parser(const qz_token_list& list) : tokens(&list), size(list.size()) {}
    // Parses tokens as the stream gives them, holding only those not yet let go.
    explicit qz_parser(qz_token_stream& source) : stream(&source) {}

    const qz_token_list* tokens = nullptr;
    size_t size = 0;  // tokens->size(); the list never changes while it is parsed
    size_t index = 0;
    int depth = 0;  // current nesting of statements and operands
    qz_error err;   // the first failure

    // The current token; past the end the last one (always EOF).
    const qz_token& cur() const { return at(index); }
    const qz_token& peek() const { return at(index + 1); }
    // Returns the current token and moves past it, never beyond the end.
    const qz_token& adv() {
        const qz_token& t = cur();
        if (stream ? index - window_start < window.size() : index < size) ++index;
        return t;
    }
    // Lets go of the streamed tokens before the current one: no reference to them
    // may be kept (true between the statements of the program).
    void drop_consumed();

    bool is(int kind) const { return cur().kind == kind; }
    bool is_kw(qz_kw kw) const { return cur().keyword == kw && cur().kind == QZ_TOK_KEYWORD; }
    bool is_kw_in(qz_kw_set set) const;
    // An identifier spelt `word` (the words the language reads without reserving them).
    bool is_word(const char* word) const { return cur().kind == QZ_TOK_IDENT && cur().text == word; }
    void skip_newlines();
    // Consumes one NEWLINE when it is current (the line break after a block opener).
    void skip_one_newline();
    // Consumes the current token when it has `kind`.
    bool accept(int kind);
    bool accept_kw(qz_kw kw);

    // Records a syntax error at `tok` and returns false.
    bool fail(const qz_token& tok, const std::string& message);
    bool fail_here(const std::string& message) { return fail(cur(), message); }

    // Stands in for the current token when there are no tokens at all.
    static const qz_token& eof_fallback();

private:
    const qz_token& at(size_t i) const {
        if (stream) return streamed(i);
        if (i < size) return (*tokens)[i];
        return size ? tokens->back() : eof_fallback();
    }
    const qz_token& streamed(size_t i) const;

    qz_token_stream* stream = nullptr;
    // Streamed tokens from number window_start on; a deque keeps references to
    // them valid while more are appended.
    mutable std::deque<qz_token> window;
    size_t window_start = 0;
};

inline bool qz_tok_is_kw(const qz_token& t, qz_kw kw) { return t.kind == QZ_TOK_KEYWORD && t.keyword == kw; }

// Counts one level of nesting for as long as it lives; `ok` is false past the limit.
class qz_depth_guard {
public:
    explicit qz_depth_guard(qz_parser& p) : p_(p) { ++p_.depth; }
    ~qz_depth_guard() { --p_.depth; }
    qz_depth_guard(const qz_depth_guard&) = delete;
    qz_depth_guard& operator=(const qz_depth_guard&) = delete;
    bool ok() const { return p_.depth <= QZ_PARSE_DEPTH_LIMIT; }
    bool fail() { return p_.fail_here("Too much nesting: the code is nested more than 1000 levels deep"); }

private:
    qz_parser& p_;
};

// Expressions (parser_expr.cpp).
bool qz_parse_expr(qz_parser& p, qz_node_ref& out);
// Binary operators from `min_level` (1 or, for `ask`, 4) up to 5.
bool qz_parse_binary(qz_parser& p, int min_level, qz_node_ref& out);
bool qz_parse_unary(qz_parser& p, qz_node_ref& out);
bool qz_parse_postfix_from(qz_parser& p, qz_node_ref start, qz_node_ref& out);
bool qz_parse_call_args(qz_parser& p, qz_node_list& out);
bool qz_parse_param_list(qz_parser& p, qz_name_list& out);

// Statements (parser_stmt.cpp).
bool qz_parse_statement(qz_parser& p, qz_node_ref& out);
bool qz_parse_stmt_list(qz_parser& p, qz_kw_set terminators, qz_node_list& out);
// A whole program or interpolation piece: statements up to end of file.
bool qz_parse_all(qz_parser& p, qz_node_list& out);
// The single statement after `=>`; an expression statement becomes a RETURN at `make_tok`.
bool qz_parse_arrow_body(qz_parser& p, const qz_token& make_tok, qz_node_list& body);
// A statement list closed by `end`, which must follow (`missing_end` otherwise) and is consumed.
bool qz_parse_block_to_end(qz_parser& p, const char* missing_end, qz_node_list& body);

// Compound statements (parser_compound.cpp); each starts at its keyword.
bool qz_parse_repeat(qz_parser& p, qz_node_ref& out);
bool qz_parse_while(qz_parser& p, qz_node_ref& out);
bool qz_parse_for(qz_parser& p, qz_node_ref& out);
bool qz_parse_function(qz_parser& p, qz_node_ref& out);
bool qz_parse_blueprint(qz_parser& p, qz_node_ref& out);
bool qz_parse_switch(qz_parser& p, qz_node_ref& out);
