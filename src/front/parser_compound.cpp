// Compound statements: loops, function and blueprint definitions, switch/match.
#include <utility>

#include "front/parser_internal.hpp"

namespace {

// qz_parse_stmt_list stops in front of these words and leaves them current for the caller to read.
// A nested statement consumes its own 'end', so a loop body stops only at the 'else' or 'end' that
// belongs to the loop.
constexpr qz_kw_set LOOP_BODY_ENDS = qz_kws(KW_ELSE, KW_END);
// A case body has no 'end' of its own: the next 'case', the 'default' or the 'end' of the whole
// switch closes it, and qz_parse_switch reads that word next.
constexpr qz_kw_set CASE_BODY_ENDS = qz_kws(KW_CASE, KW_DEFAULT, KW_END);

// loop_body := ('do' | 'times') block ['else' block] 'end'   (the opener is current)
bool parse_loop_body(qz_parser& p, const char* missing_end, qz_node& node) {
    // Steps past the opener without testing it, so callers must have checked that it is 'do' or
    // 'times'.
    p.adv();
    p.skip_one_newline();
    if (!qz_parse_stmt_list(p, LOOP_BODY_ENDS, node.body)) return false;
    // Only 'end' closes the else block, so a second 'else' in the same loop is a syntax error.
    if (p.accept_kw(KW_ELSE)) {
        p.skip_one_newline();
        if (!qz_parse_stmt_list(p, qz_kws(KW_END), node.alt)) return false;
    }
    // The statement list also stops at end of file, so an unclosed loop is noticed here, with the
    // message of the loop kind being parsed.
    if (!p.accept_kw(KW_END)) return p.fail_here(missing_end);
    return true;
}

// do_loop_body := 'do' loop_body
bool parse_do_loop_body(qz_parser& p, const char* missing_end, qz_node& node) {
    // Tests 'do' without consuming it, because parse_loop_body steps past the opener itself.
    if (!p.is_kw(KW_DO)) return p.fail_here("Expected 'do'");
    return parse_loop_body(p, missing_end, node);
}

// clause_opener := ['do' | ':'] [NEWLINE]   (after a case's values or `default`)
void skip_clause_opener(qz_parser& p) {
    // The colon is tried only when there is no 'do', so `case 1 do:` leaves the colon to fail as
    // the start of a statement.
    if (!p.accept_kw(KW_DO)) p.accept(QZ_TOK_COLON);
    p.skip_one_newline();
}

// case := 'case' expr {',' expr} ['do' | ':'] block
bool parse_case(qz_parser& p, qz_case& out) {
    p.adv();
    // At least one value is needed, and each comma must be followed by another on the same line;
    // unlike in a list literal, a trailing comma is an error.
    do {
        qz_node_ref value;
        if (!qz_parse_expr(p, value)) return false;
        out.values.push_back(std::move(value));
    } while (p.accept(QZ_TOK_COMMA));
    skip_clause_opener(p);
    return qz_parse_stmt_list(p, CASE_BODY_ENDS, out.body);
}

}  // namespace

// repeat := 'repeat' expr 'times' block ['else' block] 'end'
bool qz_parse_repeat(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_REPEAT, p.adv().pos);
    if (!qz_parse_expr(p, node->a)) return false;
    // 'times' is no binary operator, so the count expression ends before it. It stays current for
    // parse_loop_body to step past.
    if (!p.is_kw(KW_TIMES)) return p.fail_here("Expected 'times'");
    if (!parse_loop_body(p, "Expected 'end' to close 'repeat'", *node)) return false;
    out = std::move(node);
    return true;
}

// while := 'while' expr 'do' block ['else' block] 'end'
bool qz_parse_while(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_WHILE, p.adv().pos);
    if (!qz_parse_expr(p, node->a)) return false;
    if (!parse_do_loop_body(p, "Expected 'end' to close 'while'", *node)) return false;
    out = std::move(node);
    return true;
}

// for := 'for' NAME 'in' expr 'do' loop_body
//      | 'for' NAME '=' expr 'to' expr ['step' expr] 'do' loop_body
bool qz_parse_for(qz_parser& p, qz_node_ref& out) {
    // This reference and `var` are used after more tokens are read. That works because streamed
    // tokens are dropped only at depth 0, between statements of the program.
    const qz_token& for_tok = p.adv();
    if (!p.is(QZ_TOK_IDENT)) return p.fail_here("Expected loop variable name");
    const qz_token& var = p.adv();
    const char* missing_end = "Expected 'end' to close 'for'";
    // The variable was taken as a single token, not as an expression, since `i in items` would
    // otherwise be read as a membership test.
    if (p.accept_kw(KW_IN)) {
        qz_node_ref node = qz_node_new(QZ_NODE_FOR_IN, for_tok.pos);
        qz_node_set_ident(node.get(), var.text);
        if (!qz_parse_expr(p, node->a) || !parse_do_loop_body(p, missing_end, *node)) return false;
        out = std::move(node);
        return true;
    }
    if (!p.accept(QZ_TOK_EQ)) return p.fail_here("Expected '='");
    // The range form keeps start, end and step in a, b and d. `for i = 1 to 10 step 2 do` gives 1,
    // 10 and 2; without 'step', d stays empty.
    qz_node_ref node = qz_node_new(QZ_NODE_FOR_RANGE, for_tok.pos);
    qz_node_set_ident(node.get(), var.text);
    if (!qz_parse_expr(p, node->a)) return false;
    if (!p.accept_kw(KW_TO)) return p.fail_here("Expected 'to'");
    if (!qz_parse_expr(p, node->b)) return false;
    if (p.accept_kw(KW_STEP) && !qz_parse_expr(p, node->d)) return false;
    if (!parse_do_loop_body(p, missing_end, *node)) return false;
    out = std::move(node);
    return true;
}

// function := 'make' NAME [params] ('=>' statement | 'do' block 'end')
bool qz_parse_function(qz_parser& p, qz_node_ref& out) {
    const qz_token& make_tok = p.adv();
    if (!p.is(QZ_TOK_IDENT)) return p.fail_here("Expected function name");
    qz_node_ref node = qz_node_new(QZ_NODE_FUNCTION, make_tok.pos);
    qz_node_set_ident(node.get(), p.adv().text);
    if (p.is(QZ_TOK_LPAREN) && !qz_parse_param_list(p, node->rare_to_fill().params)) return false;
    // The arrow form takes one statement and no 'end'. `make f(x) => x * 2` gets a body of one
    // RETURN holding the product.
    if (p.accept(QZ_TOK_ARROW)) {
        if (!qz_parse_arrow_body(p, make_tok, node->body)) return false;
    } else {
        if (!p.accept_kw(KW_DO)) return p.fail_here("Expected 'do'");
        p.skip_one_newline();
        if (!qz_parse_block_to_end(p, "Expected 'end' to close 'make'", node->body)) return false;
    }
    out = std::move(node);
    return true;
}

// blueprint := 'blueprint' NAME [params] ['from' NAME [args]] ['do'] block 'end'
bool qz_parse_blueprint(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_BLUEPRINT, p.adv().pos);
    if (!p.is(QZ_TOK_IDENT)) return p.fail_here("Expected blueprint name");
    qz_node_set_ident(node.get(), p.adv().text);
    if (p.is(QZ_TOK_LPAREN) && !qz_parse_param_list(p, node->rare_to_fill().params)) return false;
    // The parent goes into name2 and sym2, and its arguments into items. `from Base` and `from
    // Base()` both leave items empty, so has_name2 is what tells that there is a parent.
    if (p.accept_kw(KW_FROM)) {
        if (!p.is(QZ_TOK_IDENT)) return p.fail_here("Expected parent blueprint name after 'from'");
        const qz_token& parent = p.adv();
        node->name2 = parent.text;
        node->has_name2 = true;
        node->sym2 = parent.sym;
        if (p.is(QZ_TOK_LPAREN) && !qz_parse_call_args(p, node->items)) return false;
    }
    p.accept_kw(KW_DO);
    p.skip_one_newline();
    if (!qz_parse_block_to_end(p, "Expected 'end' to close 'blueprint'", node->body)) return false;
    out = std::move(node);
    return true;
}

// switch := ('switch' | 'match') expr ['do'] {case} ['default' ['do' | ':'] block] 'end'
bool qz_parse_switch(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_SWITCH, p.adv().pos);
    if (!qz_parse_expr(p, node->a)) return false;
    p.accept_kw(KW_DO);
    // The loop below tests for 'case' directly, so every line break must be gone first. Later
    // rounds need no such step, because a case body skips the breaks before its terminator.
    p.skip_newlines();
    while (p.is_kw(KW_CASE)) {
        qz_case clause;
        if (!parse_case(p, clause)) return false;
        node->rare_to_fill().cases.push_back(std::move(clause));
    }
    if (p.accept_kw(KW_DEFAULT)) {
        skip_clause_opener(p);
        // The default block stops only at 'end', so a 'case' written after 'default' is rejected.
        if (!qz_parse_stmt_list(p, qz_kws(KW_END), node->alt)) return false;
    }
    if (!p.accept_kw(KW_END)) return p.fail_here("Expected 'end' to close 'switch'");
    out = std::move(node);
    return true;
}
