// Statements: statement lists, the statement dispatch and the simple statement forms.
#include <array>
#include <utility>

#include "front/parser_internal.hpp"

namespace {

// Words after which `return` has no operand (besides a line break, `;` and end of file).
constexpr qz_kw_set RETURN_ENDS = qz_kws(KW_END, KW_ELIF, KW_ELSE, KW_CATCH, KW_FINALLY, KW_CASE, KW_DEFAULT);
constexpr qz_kw_set THROW_ENDS = qz_kws(KW_END, KW_ELIF, KW_ELSE, KW_CATCH, KW_FINALLY);
constexpr qz_kw_set UNWATCH_ENDS = qz_kws(KW_END, KW_ELIF, KW_ELSE);
constexpr qz_kw_set IF_BRANCH_ENDS = qz_kws(KW_ELIF, KW_ELSE, KW_END);
// A try body ends only at `catch` or `finally`: a stray `end` inside it is read
// as a statement ("Expected a value, got end"). `catch` stops a finally body so
// that a catch after finally gets the try statement's own message.
constexpr qz_kw_set TRY_BODY_ENDS = qz_kws(KW_CATCH, KW_FINALLY);
constexpr qz_kw_set CATCH_BODY_ENDS = qz_kws(KW_FINALLY, KW_END);
constexpr qz_kw_set FINALLY_BODY_ENDS = qz_kws(KW_END, KW_CATCH);
constexpr qz_kw_set BLOCK_ENDS = qz_kws(KW_END);

struct compound_op {
    int token;
    int op;
};

constexpr compound_op COMPOUND_OPS[] = {
    {QZ_TOK_PLUS_EQ, QZ_OP_PLUS}, {QZ_TOK_MINUS_EQ, QZ_OP_MINUS}, {QZ_TOK_MUL_EQ, QZ_OP_MUL},
    {QZ_TOK_DIV_EQ, QZ_OP_DIV},   {QZ_TOK_MOD_EQ, QZ_OP_MOD},     {QZ_TOK_POW_EQ, QZ_OP_POW},
};

// The operator of a compound-assignment token, or QZ_OP_NONE.
int compound_op_for(int token_kind) {
    for (const compound_op& c : COMPOUND_OPS)
        if (c.token == token_kind) return c.op;
    return QZ_OP_NONE;
}

bool operand_absent(const qz_parser& p, qz_kw_set ends) {
    return p.is(QZ_TOK_NEWLINE) || p.is(QZ_TOK_EOF) || p.is_kw_in(ends);
}

bool is_assignable(const qz_node& node) {
    return node.kind == QZ_NODE_NAME || node.kind == QZ_NODE_INDEX || node.kind == QZ_NODE_ATTR;
}

void copy_ident(qz_node& to, const qz_node& from) {
    to.name = from.name;
    to.has_name = true;
    to.sym = from.sym;
}

qz_node_ref make_expr_stmt(qz_node_ref expr) {
    qz_node_ref node = qz_node_new(QZ_NODE_EXPR_STMT, expr->pos);
    node->a = std::move(expr);
    return node;
}

// expression_statement := expr
bool parse_expr_stmt(qz_parser& p, qz_node_ref& out) {
    qz_node_ref expr;
    if (!qz_parse_expr(p, expr)) return false;
    out = make_expr_stmt(std::move(expr));
    return true;
}

// keyword_expr := keyword expr   (the expression held in `a`)
bool parse_keyword_expr(qz_parser& p, int kind, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(kind, p.adv().pos);
    if (!qz_parse_expr(p, node->a)) return false;
    out = std::move(node);
    return true;
}

// say := 'say' expr
bool parse_say(qz_parser& p, qz_node_ref& out) { return parse_keyword_expr(p, QZ_NODE_SAY, out); }

// run := 'run' expr
bool parse_run(qz_parser& p, qz_node_ref& out) { return parse_keyword_expr(p, QZ_NODE_RUN, out); }

// call := 'call' expr
bool parse_call_stmt(qz_parser& p, qz_node_ref& out) {
    p.adv();
    return parse_expr_stmt(p, out);
}

// bare := keyword
bool parse_bare_keyword(qz_parser& p, int kind, qz_node_ref& out) {
    out = qz_node_new(kind, p.adv().pos);
    return true;
}

// break := 'break'
bool parse_break(qz_parser& p, qz_node_ref& out) { return parse_bare_keyword(p, QZ_NODE_BREAK, out); }

// continue := 'continue'
bool parse_continue(qz_parser& p, qz_node_ref& out) { return parse_bare_keyword(p, QZ_NODE_CONTINUE, out); }

// inspect := 'inspect'
bool parse_inspect(qz_parser& p, qz_node_ref& out) { return parse_bare_keyword(p, QZ_NODE_INSPECT, out); }

// optional_operand := keyword [expr]   (no operand before a line break or the words of `ends`)
bool parse_optional_operand(qz_parser& p, int kind, qz_kw_set ends, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(kind, p.adv().pos);
    if (!operand_absent(p, ends) && !qz_parse_expr(p, node->a)) return false;
    out = std::move(node);
    return true;
}

// return := 'return' [expr]
bool parse_return(qz_parser& p, qz_node_ref& out) {
    return parse_optional_operand(p, QZ_NODE_RETURN, RETURN_ENDS, out);
}

// throw := 'throw' [expr]
bool parse_throw(qz_parser& p, qz_node_ref& out) { return parse_optional_operand(p, QZ_NODE_THROW, THROW_ENDS, out); }

// alias := NAME   (after `as`, stored in name2)
bool parse_alias(qz_parser& p, qz_node& node) {
    if (!p.is(QZ_TOK_IDENT)) return p.fail_here("Expected an alias after 'as'");
    const qz_token& alias = p.adv();
    node.name2 = alias.text;
    node.has_name2 = true;
    node.sym2 = alias.sym;
    return true;
}

// import := 'import' (TEXT | NAME) ['as' NAME]
bool parse_import(qz_parser& p, qz_node_ref& out) {
    const qz_token& import_tok = p.adv();
    qz_node_ref node;
    if (p.is(QZ_TOK_TEXT)) {
        node = qz_node_new(QZ_NODE_IMPORT_PATH, import_tok.pos);
        node->name = p.adv().text;
        node->has_name = true;
    } else if (p.is(QZ_TOK_IDENT)) {
        const qz_token& module = p.adv();
        node = qz_node_new(QZ_NODE_IMPORT_NAME, import_tok.pos);
        qz_node_set_ident(node.get(), module.text);
        node->name2 = module.text;
        node->has_name2 = true;
        node->sym2 = module.sym;
    } else {
        return p.fail_here("Expected module name or file path after 'import'");
    }
    if (p.accept_kw(KW_AS) && !parse_alias(p, *node)) return false;
    out = std::move(node);
    return true;
}

// scoped := ('local' | 'global') NAME '=' expr
bool parse_scoped_assign(qz_parser& p, qz_node_ref& out) {
    const qz_token& kw_tok = p.adv();
    const bool local = kw_tok.keyword == KW_LOCAL;
    const std::string word = local ? "local" : "global";
    qz_node_ref target;
    if (!qz_parse_expr(p, target)) return false;
    if (target->kind != QZ_NODE_NAME) return p.fail(kw_tok, "Invalid '" + word + "' target: expected a variable name");
    if (compound_op_for(p.cur().kind) != QZ_OP_NONE)
        return p.fail_here("Compound assignment is not valid with '" + word + "'");
    if (!p.accept(QZ_TOK_EQ)) return p.fail_here("Expected '=' after " + word + " variable");
    qz_node_ref node = qz_node_new(local ? QZ_NODE_ASSIGN : QZ_NODE_GLOBAL_ASSIGN, kw_tok.pos);
    node->flag = local ? 1 : 0;
    node->a = std::move(target);
    if (!qz_parse_expr(p, node->b)) return false;
    out = std::move(node);
    return true;
}

// A statement that starts with an identifier.
// assignment := target ('=' | '+=' | '-=' | '*=' | '/=' | '%=' | '^=') expr | expr
// Parsing is deterministic, so the expression parsed once serves both readings.
bool parse_assignment_or_expr(qz_parser& p, qz_node_ref& out) {
    const qz_token& first = p.cur();
    qz_node_ref target;
    if (!qz_parse_expr(p, target)) return false;
    const int op = compound_op_for(p.cur().kind);
    if (op == QZ_OP_NONE && !p.is(QZ_TOK_EQ)) {
        out = make_expr_stmt(std::move(target));
        return true;
    }
    p.adv();
    if (!is_assignable(*target)) return p.fail(first, "Invalid assignment target");
    qz_node_ref node = qz_node_new(op == QZ_OP_NONE ? QZ_NODE_ASSIGN : QZ_NODE_COMPOUND_ASSIGN, target->pos);
    node->op = op;
    node->a = std::move(target);
    if (!qz_parse_expr(p, node->b)) return false;
    out = std::move(node);
    return true;
}

// terminal := 'terminal' ('on' | 'off')
bool parse_terminal(qz_parser& p, qz_node_ref& out) {
    out = qz_node_new(QZ_NODE_TERMINAL, p.adv().pos);
    out->ival = p.adv().text == "on" ? 1 : 0;
    return true;
}

// gui_terminal := 'gui' 'terminal' [args {postfix}]
bool parse_gui_terminal(qz_parser& p, qz_node_ref& out) {
    const qz_token& gui = p.adv();
    p.adv();
    if (!p.is(QZ_TOK_LPAREN)) {
        out = qz_node_new(QZ_NODE_GUI_TERMINAL, gui.pos);
        out->ival = 1;
        return true;
    }
    qz_node_ref name = qz_node_new(QZ_NODE_NAME, gui.pos);
    qz_node_set_ident(name.get(), "gui terminal");
    qz_node_ref call;
    if (!qz_parse_postfix_from(p, std::move(name), call)) return false;
    out = qz_node_new(QZ_NODE_EXPR_STMT, gui.pos);
    out->a = std::move(call);
    return true;
}

// identifier_statement := terminal | gui_terminal | assignment
bool parse_identifier_statement(qz_parser& p, qz_node_ref& out) {
    const qz_token& next = p.peek();
    if (p.is_word("terminal") && next.kind == QZ_TOK_IDENT && (next.text == "on" || next.text == "off"))
        return parse_terminal(p, out);
    if (p.is_word("gui") && next.kind == QZ_TOK_IDENT && next.text == "terminal") return parse_gui_terminal(p, out);
    return parse_assignment_or_expr(p, out);
}

// variable := expr   (which must be a plain NAME, for track/untrack/unwatch)
bool parse_variable_operand(qz_parser& p, const qz_token& kw_tok, const char* message, qz_node& node) {
    qz_node_ref expr;
    if (!qz_parse_expr(p, expr)) return false;
    if (expr->kind != QZ_NODE_NAME) return p.fail(kw_tok, message);
    copy_ident(node, *expr);
    return true;
}

// The shared form of track and untrack; the keyword is current.
bool parse_track_form(qz_parser& p, int name_kind, int file_kind, const char* message, qz_node_ref& out) {
    const qz_token& kw_tok = p.adv();
    if (p.accept_kw(KW_FILE)) {
        qz_node_ref node = qz_node_new(file_kind, kw_tok.pos);
        if (!qz_parse_expr(p, node->a)) return false;
        out = std::move(node);
        return true;
    }
    qz_node_ref node = qz_node_new(name_kind, kw_tok.pos);
    if (!parse_variable_operand(p, kw_tok, message, *node)) return false;
    out = std::move(node);
    return true;
}

// track := 'track' ('file' expr | NAME)
bool parse_track(qz_parser& p, qz_node_ref& out) {
    return parse_track_form(p, QZ_NODE_TRACK, QZ_NODE_TRACK_FILE, "'track' expects a variable name or 'file' path",
                            out);
}

// untrack := 'untrack' ('file' expr | NAME)
bool parse_untrack(qz_parser& p, qz_node_ref& out) {
    return parse_track_form(p, QZ_NODE_UNTRACK, QZ_NODE_UNTRACK_FILE,
                            "'untrack' expects a variable name or 'file' path", out);
}

// unwatch := 'unwatch' [NAME]
bool parse_unwatch(qz_parser& p, qz_node_ref& out) {
    const qz_token& kw_tok = p.adv();
    qz_node_ref node = qz_node_new(QZ_NODE_UNWATCH, kw_tok.pos);
    if (!operand_absent(p, UNWATCH_ENDS) &&
        !parse_variable_operand(p, kw_tok, "'unwatch' expects a variable name or no argument", *node))
        return false;
    out = std::move(node);
    return true;
}

// wait := 'wait' expr ('second' | 'seconds' | 'ms')
bool parse_wait(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_WAIT, p.adv().pos);
    if (!qz_parse_expr(p, node->a)) return false;
    if (!p.is_kw_in(qz_kws(KW_SECOND, KW_SECONDS, KW_MS)))
        return p.fail_here("Expected 'seconds' or 'ms' after wait duration");
    node->name = p.adv().text;
    node->has_name = true;
    out = std::move(node);
    return true;
}

// watch := 'watch' expr 'do' block 'end'
bool parse_watch(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_WATCH, p.adv().pos);
    if (!qz_parse_expr(p, node->a)) return false;
    if (!p.accept_kw(KW_DO)) return p.fail_here("Expected 'do' after watch condition");
    p.skip_one_newline();
    if (!qz_parse_block_to_end(p, "Expected 'end' to close 'watch'", node->body)) return false;
    out = std::move(node);
    return true;
}

// The mode word after `fuzzy`, normalised ("" when it is none of them).
const char* fuzzy_mode(const qz_token& t) {
    if (t.kind == QZ_TOK_IDENT) {
        if (t.text == "on" || t.text == "auto") return "auto";
        if (t.text == "off") return "off";
    }
    if (qz_tok_is_kw(t, KW_HINT) || qz_tok_is_kw(t, KW_WARN)) return "hint";
    return "";
}

// fuzzy := 'fuzzy' ('strictness' number | 'on' | 'auto' | 'off' | 'hint' | 'warn')
bool parse_fuzzy(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_FUZZY, p.adv().pos);
    node->has_name = true;
    if (p.accept_kw(KW_STRICTNESS)) {
        if (!p.is(QZ_TOK_INT) && !p.is(QZ_TOK_FLOAT)) return p.fail_here("Expected 0-100 after 'fuzzy strictness'");
        const qz_token& number = p.adv();
        if (!(number.number >= 0 && number.number <= 100))
            return p.fail(number, "Fuzzy strictness must be from 0 to 100");
        node->name = "strictness";
        node->number = number.number;
    } else {
        const char* mode = fuzzy_mode(p.cur());
        if (!*mode) return p.fail_here("Expected 'off', 'hint', 'warn', 'auto', or 'on' after 'fuzzy'");
        p.adv();
        node->name = mode;
    }
    out = std::move(node);
    return true;
}

// then_branch := 'then' block   (after an if or elif condition)
bool parse_then_branch(qz_parser& p, qz_node& node) {
    if (!p.accept_kw(KW_THEN)) return p.fail_here("Expected 'then'");
    p.skip_one_newline();
    return qz_parse_stmt_list(p, IF_BRANCH_ENDS, node.body);
}

// if := 'if' expr 'then' block {'elif' expr 'then' block} ['else' block] 'end'
bool parse_if(qz_parser& p, qz_node_ref& out) {
    qz_node_ref root = qz_node_new(QZ_NODE_IF, p.adv().pos);
    if (!qz_parse_expr(p, root->a) || !parse_then_branch(p, *root)) return false;
    std::vector<qz_node_ref> elifs;
    while (p.is_kw(KW_ELIF)) {
        qz_node_ref branch = qz_node_new(QZ_NODE_IF, p.adv().pos);
        if (!qz_parse_expr(p, branch->a) || !parse_then_branch(p, *branch)) return false;
        elifs.push_back(std::move(branch));
    }
    qz_node_list tail;
    if (p.accept_kw(KW_ELSE)) {
        p.skip_one_newline();
        if (!qz_parse_stmt_list(p, BLOCK_ENDS, tail)) return false;
    }
    if (!p.accept_kw(KW_END)) return p.fail_here("Expected 'end' to close 'if'");
    // Each elif becomes the only statement of the previous branch's else list.
    for (auto it = elifs.rbegin(); it != elifs.rend(); ++it) {
        (*it)->alt = std::move(tail);
        tail.clear();
        tail.push_back(std::move(*it));
    }
    root->alt = std::move(tail);
    out = std::move(root);
    return true;
}

// An identifier on the catch line names the error unless it starts a statement.
bool catch_variable_follows(const qz_parser& p, const qz_token& catch_tok) {
    const qz_token& name = p.cur();
    if (name.kind != QZ_TOK_IDENT || name.pos.line != catch_tok.pos.line) return false;
    const int next = p.peek().kind;
    return next != QZ_TOK_EQ && next != QZ_TOK_LPAREN && next != QZ_TOK_LSQUARE && next != QZ_TOK_DOT &&
           next != QZ_TOK_AT && compound_op_for(next) == QZ_OP_NONE;
}

// try := 'try' block ['catch' [NAME] block] ['finally' block] 'end'
bool parse_try(qz_parser& p, qz_node_ref& out) {
    qz_node_ref node = qz_node_new(QZ_NODE_TRY, p.adv().pos);
    p.skip_one_newline();
    if (!qz_parse_stmt_list(p, TRY_BODY_ENDS, node->body)) return false;
    if (!p.is_kw(KW_CATCH) && !p.is_kw(KW_FINALLY)) return p.fail_here("Expected 'catch' or 'finally'");
    if (p.is_kw(KW_CATCH)) {
        const qz_token& catch_tok = p.adv();
        node->flag = 1;
        if (catch_variable_follows(p, catch_tok)) {
            const qz_token& name = p.adv();
            node->name = name.text;
            node->has_name = true;
            node->sym = name.sym;
        }
        p.skip_one_newline();
        if (!qz_parse_stmt_list(p, CATCH_BODY_ENDS, node->alt)) return false;
    }
    if (p.accept_kw(KW_FINALLY)) {
        p.skip_one_newline();
        if (!qz_parse_stmt_list(p, FINALLY_BODY_ENDS, node->rare_to_fill().final_body)) return false;
    }
    if (!p.accept_kw(KW_END)) return p.fail_here("Expected 'end' to close 'try'");
    out = std::move(node);
    return true;
}

// make := 'make' '(' ... (an anonymous function as a statement) | function definition
bool parse_make(qz_parser& p, qz_node_ref& out) {
    if (p.peek().kind == QZ_TOK_LPAREN) return parse_expr_stmt(p, out);
    return qz_parse_function(p, out);
}

using statement_rule = bool (*)(qz_parser&, qz_node_ref&);

// Statement parsers by leading keyword; keywords without one start an expression.
const std::array<statement_rule, KW_COUNT>& keyword_statements() {
    static const std::array<statement_rule, KW_COUNT> rules = [] {
        std::array<statement_rule, KW_COUNT> r{};
        r[KW_SAY] = parse_say;
        r[KW_RUN] = parse_run;
        r[KW_IMPORT] = parse_import;
        r[KW_LOCAL] = parse_scoped_assign;
        r[KW_GLOBAL] = parse_scoped_assign;
        r[KW_RETURN] = parse_return;
        r[KW_THROW] = parse_throw;
        r[KW_IF] = parse_if;
        r[KW_SWITCH] = qz_parse_switch;
        r[KW_MATCH] = qz_parse_switch;
        r[KW_TRY] = parse_try;
        r[KW_BLUEPRINT] = qz_parse_blueprint;
        r[KW_REPEAT] = qz_parse_repeat;
        r[KW_WHILE] = qz_parse_while;
        r[KW_FOR] = qz_parse_for;
        r[KW_MAKE] = parse_make;
        r[KW_BREAK] = parse_break;
        r[KW_CONTINUE] = parse_continue;
        r[KW_TRACK] = parse_track;
        r[KW_UNTRACK] = parse_untrack;
        r[KW_WAIT] = parse_wait;
        r[KW_WATCH] = parse_watch;
        r[KW_UNWATCH] = parse_unwatch;
        r[KW_INSPECT] = parse_inspect;
        r[KW_FUZZY] = parse_fuzzy;
        r[KW_CALL] = parse_call_stmt;
        return r;
    }();
    return rules;
}

}  // namespace

// statement := say | run | import | local | global | return | throw | if | switch | try
//            | blueprint | repeat | while | for | make | break | continue | track | untrack
//            | wait | watch | unwatch | inspect | terminal | gui terminal | fuzzy | call
//            | assignment | expr
bool qz_parse_statement(qz_parser& p, qz_node_ref& out) {
    qz_depth_guard guard(p);
    if (!guard.ok()) return guard.fail();
    const qz_token& tok = p.cur();
    if (tok.kind == QZ_TOK_KEYWORD && tok.keyword >= 0) {
        if (statement_rule rule = keyword_statements()[tok.keyword]) return rule(p, out);
    } else if (tok.kind == QZ_TOK_IDENT) {
        return parse_identifier_statement(p, out);
    }
    return parse_expr_stmt(p, out);
}

// block := {statement (NEWLINE | terminator | EOF)}, ending before a terminator or EOF
bool qz_parse_stmt_list(qz_parser& p, qz_kw_set terminators, qz_node_list& out) {
    out.clear();
    p.skip_newlines();
    for (;;) {
        if (p.is(QZ_TOK_EOF) || p.is_kw_in(terminators)) return true;
        qz_node_ref statement;
        if (!qz_parse_statement(p, statement)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(statement));
        // Only the program's own list is parsed at depth 0, where nothing holds a token.
        if (p.depth == 0) p.drop_consumed();
        if (p.is(QZ_TOK_NEWLINE)) {
            p.skip_newlines();
            continue;
        }
        if (p.is(QZ_TOK_EOF) || p.is_kw_in(terminators)) return true;
        out.clear();
        return p.fail_here("Unexpected " + qz_token_describe(&p.cur()));
    }
}

// program := block EOF
bool qz_parse_all(qz_parser& p, qz_node_list& out) {
    out.clear();
    p.skip_newlines();
    if (!qz_parse_stmt_list(p, 0, out)) return false;
    if (!p.is(QZ_TOK_EOF)) {
        out.clear();
        return p.fail_here("Unexpected " + qz_token_describe(&p.cur()));
    }
    return true;
}

// arrow_body := statement   (an expression statement returns its value)
bool qz_parse_arrow_body(qz_parser& p, const qz_token& make_tok, qz_node_list& body) {
    qz_node_ref statement;
    if (!qz_parse_statement(p, statement)) return false;
    if (statement->kind == QZ_NODE_EXPR_STMT) {
        qz_node_ref ret = qz_node_new(QZ_NODE_RETURN, make_tok.pos);
        ret->a = std::move(statement->a);
        statement = std::move(ret);
    }
    body.push_back(std::move(statement));
    return true;
}

// block_to_end := block 'end'
bool qz_parse_block_to_end(qz_parser& p, const char* missing_end, qz_node_list& body) {
    if (!qz_parse_stmt_list(p, BLOCK_ENDS, body)) return false;
    if (!p.accept_kw(KW_END)) return p.fail_here(missing_end);
    return true;
}
