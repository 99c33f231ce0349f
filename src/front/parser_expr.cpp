// Expressions: eight precedence levels, primary and postfix forms.
#include <utility>

#include "front/parser_internal.hpp"

namespace {

// Keywords that, where a value is expected, are reported as reserved words.
constexpr qz_kw_set RESERVED_NAMES =
    qz_kws(KW_FILE, KW_STEP, KW_TO, KW_IN, KW_AS, KW_SECOND, KW_SECONDS, KW_MS, KW_HINT, KW_WARN, KW_TIMES, KW_CHANCE,
           KW_TRACK, KW_UNTRACK, KW_WATCH, KW_UNWATCH, KW_INSPECT, KW_FUZZY, KW_STRICTNESS, KW_WAIT, KW_IMPORT,
           KW_GLOBAL, KW_THROW, KW_FINALLY, KW_FROM, KW_SWITCH, KW_MATCH, KW_CASE, KW_DEFAULT);

// A binary operator at the cursor: its level (0: none), operator and token count.
struct binary_rule {
    // Runs from 1, the loosest ('or'), to 5, the tightest ('*', '/', '%'). '^' has no entry
    // because parse_power handles it below all of these levels.
    int level;
    int op;
    // How far qz_parse_binary must advance to pass the operator: 2 for `not in`, 1 for the others.
    int tokens;
};

// Only looks and consumes nothing, so qz_parse_binary can turn down an operator that is too loose
// and leave it for an outer call.
binary_rule binary_at(const qz_parser& p) {
    const qz_token& t = p.cur();
    switch (t.kind) {
        // All comparisons share level 3 and group to the left, so `1 < 2 < 3` is built as `(1 < 2)
        // < 3`.
        case QZ_TOK_EE: return {3, QZ_OP_EE, 1};
        case QZ_TOK_NE: return {3, QZ_OP_NE, 1};
        case QZ_TOK_LT: return {3, QZ_OP_LT, 1};
        case QZ_TOK_GT: return {3, QZ_OP_GT, 1};
        case QZ_TOK_LTE: return {3, QZ_OP_LTE, 1};
        case QZ_TOK_GTE: return {3, QZ_OP_GTE, 1};
        case QZ_TOK_PLUS: return {4, QZ_OP_PLUS, 1};
        case QZ_TOK_MINUS: return {4, QZ_OP_MINUS, 1};
        case QZ_TOK_MUL: return {5, QZ_OP_MUL, 1};
        case QZ_TOK_DIV: return {5, QZ_OP_DIV, 1};
        case QZ_TOK_MOD: return {5, QZ_OP_MOD, 1};
        case QZ_TOK_KEYWORD:
            switch (t.keyword) {
                case KW_OR: return {1, QZ_OP_OR, 1};
                case KW_AND: return {2, QZ_OP_AND, 1};
                case KW_IN: return {3, QZ_OP_IN, 1};
                // After a complete operand, 'not' counts as an operator only together with 'in'.
                // Otherwise it gives level 0, which ends the expression.
                case KW_NOT:
                    if (qz_tok_is_kw(p.peek(), KW_IN)) return {3, QZ_OP_NOT_IN, 2};
                    break;
                default: break;
            }
            break;
        default: break;
    }
    return {0, QZ_OP_NONE, 0};
}

bool leaf_operand(const qz_node* node) { return node->kind == QZ_NODE_NUMBER || node->kind == QZ_NODE_NAME; }

// A subtree is judged by the flag make_binary stored on its top node, so no walk down the tree is
// needed.
bool arith_operand(const qz_node* node) { return leaf_operand(node) || node->arith_only; }

// Leaves also pass the arithmetic test, so the narrower case must come first. `a + 1` gives
// LEAVES, the product in `(a + 1) * b` gives ARITH, and `a + f()` gives OTHER.
qz_binary_operands binary_operands(const qz_node* left, const qz_node* right) {
    if (leaf_operand(left) && leaf_operand(right)) return QZ_OPERANDS_LEAVES;
    if (arith_operand(left) && arith_operand(right)) return QZ_OPERANDS_ARITH;
    return QZ_OPERANDS_OTHER;
}

qz_node_ref make_binary(int op, qz_node_ref left, qz_node_ref right) {
    // The node takes the position of its left operand, so it points at the start of the expression
    // and not at the operator.
    qz_node_ref node = qz_node_new(QZ_NODE_BINARY, left->pos);
    node->op = op;
    // '/' and '^' are left out, so their results are never arith_only. In `a / b + c` the division
    // has LEAVES operands, but the sum around it gets OTHER.
    bool arith_op = op == QZ_OP_PLUS || op == QZ_OP_MINUS || op == QZ_OP_MUL || op == QZ_OP_MOD;
    // The operands must be classified before the moves below empty both references.
    node->operands = binary_operands(left.get(), right.get());
    node->arith_only = arith_op && node->operands != QZ_OPERANDS_OTHER;
    node->a = std::move(left);
    node->b = std::move(right);
    return node;
}

// power := unary ['^' power]
bool parse_power(qz_parser& p, qz_node_ref& out) {
    qz_node_ref base;
    // The base is a whole unary form, so a sign binds tighter than '^': `-2 ^ 2` is `(-2) ^ 2`.
    if (!qz_parse_unary(p, base)) return false;
    if (!p.accept(QZ_TOK_POW)) {
        out = std::move(base);
        return true;
    }
    // The exponent is parsed by recursion, which makes '^' group to the right: `2 ^ 3 ^ 2` is `2 ^
    // (3 ^ 2)`. The guard inside qz_parse_unary has already ended here, so a long chain of powers
    // needs its own count.
    qz_depth_guard guard(p);
    if (!guard.ok()) return guard.fail();
    qz_node_ref exponent;
    if (!parse_power(p, exponent)) return false;
    out = make_binary(QZ_OP_POW, std::move(base), std::move(exponent));
    return true;
}

// lambda := 'make' params ('=>' statement | 'do' block 'end')
bool parse_lambda(qz_parser& p, qz_node_ref& out) {
    const qz_token& make_tok = p.adv();
    // The parentheses are required even without parameters, whereas a named function may leave
    // them out.
    if (!p.is(QZ_TOK_LPAREN)) return p.fail_here("Expected '(' for anonymous function");
    qz_node_ref node = qz_node_new(QZ_NODE_LAMBDA, make_tok.pos);
    if (!qz_parse_param_list(p, node->rare_to_fill().params)) return false;
    if (p.accept(QZ_TOK_ARROW)) {
        // make_tok is passed on because an expression body is turned into a RETURN placed at
        // 'make'.
        if (!qz_parse_arrow_body(p, make_tok, node->body)) return false;
    } else if (p.accept_kw(KW_DO)) {
        p.skip_one_newline();
        if (!qz_parse_block_to_end(p, "Expected 'end' to close anonymous function", node->body)) return false;
    } else {
        return p.fail_here("Expected 'do' or '=>' in anonymous function");
    }
    out = std::move(node);
    return true;
}

// chance := 'chance' number '%'
bool parse_chance(qz_parser& p, qz_node_ref& out) {
    const qz_token& chance_tok = p.adv();
    // Takes a number token and not an expression, since an expression parser would read the '%'
    // that follows as the modulo operator.
    if (!p.is(QZ_TOK_INT) && !p.is(QZ_TOK_FLOAT)) return p.fail_here("Expected a percentage after 'chance'");
    double percent = p.adv().number;
    if (!p.accept(QZ_TOK_MOD)) return p.fail_here("Expected '%' after chance percentage");
    out = qz_node_new(QZ_NODE_CHANCE, chance_tok.pos);
    // The percentage is stored as written: `chance 50%` gives 50, not 0.5.
    out->number = percent;
    return true;
}

// ask := 'ask' additive
bool parse_ask(qz_parser& p, qz_node_ref& out) {
    const qz_token& ask_tok = p.adv();
    qz_node_ref prompt;
    // Level 4 lets the prompt take '+' and tighter operators but leaves comparisons and logic
    // outside. `ask "Name: " + n == x` compares the answer to the whole prompt with x.
    if (!qz_parse_binary(p, 4, prompt)) return false;
    out = qz_node_new(QZ_NODE_ASK, ask_tok.pos);
    out->a = std::move(prompt);
    return true;
}

// piece := expr   (one `{...}` piece, lexed where it stands in the enclosing source and
//                  parsed as a program that must be exactly one expression statement)
bool parse_interp_piece(qz_parser& p, const qz_token& text_tok, const qz_str_part& piece, qz_node_ref& out) {
    // The inner parser keeps a pointer to this list, so the list has to outlive it.
    qz_token_list tokens;
    const std::string file = text_tok.pos.present() ? text_tok.pos.file() : "<interp>";
    qz_error err = qz_lex(file, piece.text, piece.line, piece.column, text_tok.pos.src, tokens);
    if (err.failed()) {
        // Callers look for the error in the outer cursor, so a failure of the inner lexer or
        // parser is moved there.
        p.err = std::move(err);
        return false;
    }
    qz_parser inner(tokens);
    // Starting from the outer depth makes nested interpolations count against the same nesting
    // limit. The depth is at least 1 here, because the guard in qz_parse_unary is still alive.
    inner.depth = p.depth;
    qz_node_list statements;
    if (!qz_parse_all(inner, statements)) {
        p.err = std::move(inner.err);
        return false;
    }
    // Turns down a piece with no statement, with several, or with one that is not a plain
    // expression, such as `{x = 1}`. The error points at the whole text token.
    if (statements.size() != 1 || statements[0]->kind != QZ_NODE_EXPR_STMT)
        return p.fail(text_tok, "Invalid expression inside string interpolation");
    out = statements[0]->a;
    return true;
}

// text := TEXT   (an interpolated literal becomes INTERP_TEXT with its pieces parsed)
bool parse_text(qz_parser& p, qz_node_ref& out) {
    const qz_token& tok = p.adv();
    // A token without parts is plain text and needs no further parsing.
    if (tok.parts.empty()) {
        out = qz_node_new(QZ_NODE_TEXT, tok.pos);
        out->name = tok.text;
        out->has_name = true;
        return true;
    }
    qz_node_ref node = qz_node_new(QZ_NODE_INTERP_TEXT, tok.pos);
    qz_compact_list<qz_interp_part>& parts = node->rare_to_fill().parts;
    parts.reserve(tok.parts.size());
    // Parts keep their source order, so `Hi {name}!` becomes the text `Hi `, the expression and
    // the text `!`.
    for (const qz_str_part& piece : tok.parts) {
        qz_interp_part part;
        if (piece.kind == 1) {
            part.is_expr = true;
            if (!parse_interp_piece(p, tok, piece, part.expr)) return false;
        } else {
            part.text = piece.text;
        }
        parts.push_back(std::move(part));
    }
    out = std::move(node);
    return true;
}

// list := '[' [expr {',' expr} [',']] ']'
bool parse_list(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_LIST, p.adv().pos);
    p.skip_newlines();
    // The empty list is settled here because the loop below begins by demanding an item.
    if (p.accept(QZ_TOK_RSQUARE)) {
        out = std::move(node);
        return true;
    }
    for (;;) {
        qz_node_ref item;
        if (!qz_parse_expr(p, item)) return false;
        node->items.push_back(std::move(item));
        // Line breaks are skipped before and after each comma, so a list can span several lines.
        p.skip_newlines();
        if (!p.accept(QZ_TOK_COMMA)) break;
        p.skip_newlines();
        // Allows a trailing comma: `[1, 2,]` has two items.
        if (p.is(QZ_TOK_RSQUARE)) break;
    }
    if (!p.accept(QZ_TOK_RSQUARE)) return p.fail_here("Expected ']'");
    out = std::move(node);
    return true;
}

// dict := '{' [expr ':' expr {',' expr ':' expr} [',']] '}'
bool parse_dict(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_DICT, p.adv().pos);
    p.skip_newlines();
    if (p.accept(QZ_TOK_RBRACE)) {
        out = std::move(node);
        return true;
    }
    for (;;) {
        qz_node_ref key, value;
        if (!qz_parse_expr(p, key)) return false;
        // No line break is skipped around the colon, so the end of the key, the colon and the
        // start of the value must share a line.
        if (!p.accept(QZ_TOK_COLON)) return p.fail_here("Expected ':'");
        if (!qz_parse_expr(p, value)) return false;
        // Keys go into items and values into a separate list, matched by index. Both are added
        // only once the pair is complete, so the lists keep equal length. `{"a": 1, "b": 2}` gives
        // keys "a", "b" and values 1, 2; repeated keys are all kept.
        node->items.push_back(std::move(key));
        node->rare_to_fill().values.push_back(std::move(value));
        p.skip_newlines();
        if (!p.accept(QZ_TOK_COMMA)) break;
        p.skip_newlines();
        if (p.is(QZ_TOK_RBRACE)) break;
    }
    if (!p.accept(QZ_TOK_RBRACE)) return p.fail_here("Expected '}'");
    out = std::move(node);
    return true;
}

// group := '(' ')' | '(' expr ')' | '(' expr ',' [expr {',' expr}] [','] ')'
bool parse_group(qz_parser& p, qz_node_ref& out) {
    // Three forms share this opener: `()` is an empty list, `(x)` is x itself and `(x,)` is a list
    // of one item.
    const qz_token& open = p.adv();
    p.skip_newlines();
    if (p.accept(QZ_TOK_RPAREN)) {
        out = qz_node_new(QZ_NODE_LIST, open.pos);
        return true;
    }
    qz_node_ref first;
    if (!qz_parse_expr(p, first)) return false;
    p.skip_newlines();
    if (p.accept(QZ_TOK_RPAREN)) {
        // Plain parentheses leave no node behind; the grouping lives on only in the shape of the
        // tree.
        out = std::move(first);
        return true;
    }
    // The comma is tested but not consumed, because the loop below accepts it as the start of its
    // first round.
    if (!p.is(QZ_TOK_COMMA)) return p.fail_here("Expected ')'");
    qz_node_ref list = qz_node_new(QZ_NODE_LIST, open.pos);
    list->items.push_back(std::move(first));
    while (p.accept(QZ_TOK_COMMA)) {
        p.skip_newlines();
        if (p.is(QZ_TOK_RPAREN)) break;
        qz_node_ref item;
        if (!qz_parse_expr(p, item)) return false;
        list->items.push_back(std::move(item));
        p.skip_newlines();
    }
    if (!p.accept(QZ_TOK_RPAREN)) return p.fail_here("Expected ')'");
    out = std::move(list);
    return true;
}

// literal := 'None' | 'True' | 'False'
bool parse_literal_keyword(qz_parser& p, qz_node_ref& out) {
    const qz_token& tok = p.adv();
    if (tok.keyword == KW_NONE) {
        out = qz_node_new(QZ_NODE_NONE, tok.pos);
    } else {
        out = qz_node_new(QZ_NODE_BOOL, tok.pos);
        // keyword_primary sends just None, True and False here, so a word that is neither None nor
        // True must be False.
        out->ival = tok.keyword == KW_TRUE ? 1 : 0;
    }
    return true;
}

// number := INT | FLOAT
bool parse_number(qz_parser& p, qz_node_ref& out) {
    const qz_token& tok = p.adv();
    out = qz_node_new(QZ_NODE_NUMBER, tok.pos);
    // Whole and decimal numbers make the same node kind, both with their value in `number`.
    out->number = tok.number;
    return true;
}

// name := NAME
bool parse_name(qz_parser& p, qz_node_ref& out) {
    const qz_token& tok = p.adv();
    out = qz_node_new(QZ_NODE_NAME, tok.pos);
    out->name = tok.text;
    out->has_name = true;
    out->sym = tok.sym;
    return true;
}

// Consumes nothing, so the error is placed at the token that could not start a value. Reserved
// words that look like usable names, such as `step`, get the longer message; other keywords get
// the general one.
bool fail_no_value(qz_parser& p) {
    const qz_token& tok = p.cur();
    if (p.is_kw_in(RESERVED_NAMES))
        return p.fail_here("Expected a value, got '" + tok.text + "' ('" + tok.text +
                           "' is a reserved word, so it can't be used as a name)");
    return p.fail_here("Expected a value, got " + qz_token_describe(&tok));
}

using primary_rule = bool (*)(qz_parser&, qz_node_ref&);

// Gives nullptr for a keyword that cannot begin a value. 'not' is absent because qz_parse_unary
// has dealt with it before a primary is looked for.
primary_rule keyword_primary(int keyword) {
    switch (keyword) {
        case KW_NONE:
        case KW_TRUE:
        case KW_FALSE: return parse_literal_keyword;
        case KW_MAKE: return parse_lambda;
        case KW_CHANCE: return parse_chance;
        case KW_ASK: return parse_ask;
        default: return nullptr;
    }
}

// One token is enough to choose the rule, so no primary has to be tried and undone. nullptr makes
// parse_primary report a missing value.
primary_rule primary_for(const qz_token& tok) {
    switch (tok.kind) {
        case QZ_TOK_KEYWORD: return keyword_primary(tok.keyword);
        case QZ_TOK_INT:
        case QZ_TOK_FLOAT: return parse_number;
        case QZ_TOK_TEXT: return parse_text;
        case QZ_TOK_LSQUARE: return parse_list;
        case QZ_TOK_LBRACE: return parse_dict;
        case QZ_TOK_LPAREN: return parse_group;
        case QZ_TOK_IDENT: return parse_name;
        default: return nullptr;
    }
}

// primary := literal | lambda | chance | ask | list | dict | group | NAME, then postfix forms
bool parse_primary(qz_parser& p, qz_node_ref& out) {
    primary_rule rule = primary_for(p.cur());
    if (!rule) return fail_no_value(p);
    qz_node_ref node;
    if (!rule(p, node)) return false;
    // Postfix forms may follow any primary, not just names, so `[1, 2][0]` is valid.
    return qz_parse_postfix_from(p, std::move(node), out);
}

// index := '[' expr ']' | '[' [expr] ':' [expr] [':' [expr]] ']'
bool parse_index_or_slice(qz_parser& p, qz_node_ref object, qz_node_ref& out) {
    const qz_token& open = p.adv();
    p.skip_newlines();
    qz_node_ref start;
    // The start is optional only before a colon; `x[]` fails here for want of a value.
    if (!p.is(QZ_TOK_COLON) && !qz_parse_expr(p, start)) return false;
    // The token after the first expression decides the form: without a colon it is an index, with
    // one it is a slice.
    if (!p.accept(QZ_TOK_COLON)) {
        p.skip_newlines();
        if (!p.accept(QZ_TOK_RSQUARE)) return p.fail_here("Expected ']'");
        out = qz_node_new(QZ_NODE_INDEX, open.pos);
        out->a = std::move(object);
        out->b = std::move(start);
        // Marks an index written with brackets. parse_at builds the same node kind and does not
        // set the flag, so this is what tells `x[1]` from `x@1`.
        out->flag = 1;
        return true;
    }
    qz_node_ref stop, step;
    // Each omitted bound stays an empty reference. `x[1:5:2]` fills b, c and d with 1, 5 and 2,
    // while `x[:3]` fills only c.
    if (!p.is(QZ_TOK_RSQUARE) && !p.is(QZ_TOK_COLON) && !qz_parse_expr(p, stop)) return false;
    // A second colon may stand without a step, as in `x[1:5:]`, which leaves d empty.
    if (p.accept(QZ_TOK_COLON) && !p.is(QZ_TOK_RSQUARE) && !qz_parse_expr(p, step)) return false;
    p.skip_newlines();
    if (!p.accept(QZ_TOK_RSQUARE)) return p.fail_here("Expected ']'");
    out = qz_node_new(QZ_NODE_SLICE, open.pos);
    out->a = std::move(object);
    out->b = std::move(start);
    out->c = std::move(stop);
    out->d = std::move(step);
    return true;
}

// attribute := '.' (NAME | keyword)
bool parse_attribute(qz_parser& p, qz_node_ref object, qz_node_ref& out) {
    const qz_token& dot = p.adv();
    const qz_token& name = p.cur();
    // Keywords are allowed after the dot, so `x.end` is an attribute although `end` is reserved
    // elsewhere.
    if (name.kind != QZ_TOK_IDENT && name.kind != QZ_TOK_KEYWORD) return p.fail_here("Expected attribute name");
    p.adv();
    out = qz_node_new(QZ_NODE_ATTR, dot.pos);
    out->a = std::move(object);
    out->sym = name.sym;
    // sym keeps the symbol of the word as written, while sym2 and name hold the form returned by
    // qz_underscored. Code that reads name therefore sees that form and not the source spelling.
    out->sym2 = qz_intern(qz_underscored(name.text));
    out->name.share(out->sym2);
    out->has_name = true;
    return true;
}

// history := '@' unary
bool parse_at(qz_parser& p, qz_node_ref object, qz_node_ref& out) {
    const qz_token& at = p.adv();
    qz_node_ref index;
    if (!qz_parse_unary(p, index)) return false;
    out = qz_node_new(QZ_NODE_INDEX, at.pos);
    out->a = std::move(object);
    out->b = std::move(index);
    return true;
}

// call := callee args
bool parse_call(qz_parser& p, qz_node_ref callee, qz_node_ref& out) {
    // A call is placed at its callee, unlike the other postfix nodes, which are placed at their
    // own punctuation. The position must be read before the callee is moved.
    qz_node_ref node = qz_node_new(QZ_NODE_CALL, callee->pos);
    if (!qz_parse_call_args(p, node->items)) return false;
    node->a = std::move(callee);
    out = std::move(node);
    return true;
}

}  // namespace

// expr := or_expr
bool qz_parse_expr(qz_parser& p, qz_node_ref& out) { return qz_parse_binary(p, 1, out); }

// binary(n) := power {op(level >= n) binary(level + 1)}   (levels 1-5, left-associative)
bool qz_parse_binary(qz_parser& p, int min_level, qz_node_ref& out) {
    qz_node_ref left;
    if (!parse_power(p, left)) return false;
    for (;;) {
        binary_rule rule = binary_at(p);
        // An operator looser than min_level stays current, and the call that started this one
        // picks it up.
        if (rule.level == 0 || rule.level < min_level) break;
        for (int k = 0; k < rule.tokens; ++k) p.adv();
        qz_node_ref right;
        // Asking for one level more makes equal operators group to the left: in `8 - 3 - 2` the
        // right side takes only 3, and the loop then builds `(8 - 3) - 2`. In `1 + 2 * 3` the
        // right side is read at level 5 and takes `2 * 3`.
        if (!qz_parse_binary(p, rule.level + 1, right)) return false;
        left = make_binary(rule.op, std::move(left), std::move(right));
    }
    out = std::move(left);
    return true;
}

// unary := ('-' | '+' | 'not') unary | primary
bool qz_parse_unary(qz_parser& p, qz_node_ref& out) {
    // Brackets, prefix operators and nested calls all come back through here, so this count bounds
    // the recursion of nested expressions.
    qz_depth_guard guard(p);
    if (!guard.ok()) return guard.fail();
    const qz_token& tok = p.cur();
    // 'not' binds as tightly as a sign, so `not a == b` is `(not a) == b`.
    int op = tok.kind == QZ_TOK_MINUS    ? QZ_OP_MINUS
             : tok.kind == QZ_TOK_PLUS   ? QZ_OP_PLUS
             : qz_tok_is_kw(tok, KW_NOT) ? QZ_OP_NOT
                                         : QZ_OP_NONE;
    if (op == QZ_OP_NONE) return parse_primary(p, out);
    p.adv();
    qz_node_ref operand;
    if (!qz_parse_unary(p, operand)) return false;
    out = qz_node_new(QZ_NODE_UNARY, tok.pos);
    out->op = op;
    out->a = std::move(operand);
    return true;
}

// postfix := {'(' args ')' | '@' unary | '.' name | '[' index ']'}
bool qz_parse_postfix_from(qz_parser& p, qz_node_ref node, qz_node_ref& out) {
    // Each round wraps the node built so far: `a.b(1)[0]` becomes an index of a call of an
    // attribute.
    for (;;) {
        qz_node_ref next;
        bool ok;
        switch (p.cur().kind) {
            case QZ_TOK_LPAREN: ok = parse_call(p, std::move(node), next); break;
            case QZ_TOK_AT: ok = parse_at(p, std::move(node), next); break;
            case QZ_TOK_DOT: ok = parse_attribute(p, std::move(node), next); break;
            case QZ_TOK_LSQUARE: ok = parse_index_or_slice(p, std::move(node), next); break;
            // A line break is not a postfix token, so a '(' or '[' on the next line does not
            // continue the expression.
            default: out = std::move(node); return true;
        }
        if (!ok) return false;
        // The helper took over the old node, so the new one must be put in its place before the
        // next round.
        node = std::move(next);
    }
}

// args := '(' [expr {',' expr} [',']] ')'
bool qz_parse_call_args(qz_parser& p, qz_node_list& out) {
    // Steps past '(' without testing it, so callers must check for it first. The arguments are
    // appended to `out`, which is not cleared.
    p.adv();
    p.skip_newlines();
    if (!p.is(QZ_TOK_RPAREN)) {
        for (;;) {
            qz_node_ref arg;
            if (!qz_parse_expr(p, arg)) return false;
            out.push_back(std::move(arg));
            p.skip_newlines();
            if (!p.accept(QZ_TOK_COMMA)) break;
            p.skip_newlines();
            // A trailing comma is allowed, but `(,)` is not, since the loop starts by requiring an
            // argument.
            if (p.is(QZ_TOK_RPAREN)) break;
        }
    }
    if (!p.accept(QZ_TOK_RPAREN)) return p.fail_here("Expected ')', got " + qz_token_describe(&p.cur()));
    return true;
}

// params := '(' [NAME {',' NAME} [',']] ')'
bool qz_parse_param_list(qz_parser& p, qz_name_list& out) {
    // As with call arguments, the caller must have seen the '('.
    p.adv();
    p.skip_newlines();
    if (!p.is(QZ_TOK_RPAREN)) {
        for (;;) {
            if (!p.is(QZ_TOK_IDENT)) return p.fail_here("Expected parameter name, got " + qz_token_describe(&p.cur()));
            // Only the symbol of each name is kept, in the order written; a parameter has no
            // default value or other syntax of its own.
            out.push_back(p.adv().sym);
            p.skip_newlines();
            if (!p.accept(QZ_TOK_COMMA)) break;
            p.skip_newlines();
            // Lets a trailing comma end the list without asking for another name.
            if (p.is(QZ_TOK_RPAREN)) break;
        }
    }
    if (!p.accept(QZ_TOK_RPAREN)) return p.fail_here("Expected ')', got " + qz_token_describe(&p.cur()));
    return true;
}
