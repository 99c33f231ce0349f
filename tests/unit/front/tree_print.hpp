// Compact S-expression rendering of syntax trees and token streams, so that
// shape tests read as one line of expected text.
#pragma once

#include <cstdio>
#include <string>

#include "front/ast.hpp"
#include "front/lexer.hpp"
#include "front/parser.hpp"

// Turns a syntax tree into one line of text by recursion: qz_test_sexpr prints a node and hands
// its lists to qz_test_list, which calls back for each element. qz_test_compile starts from source
// text and returns either the printed statements or the error as a string. Kind names are looked
// up by the node kind's number, so their order must follow the node kinds up to QZ_NODE_ASK; a
// kind outside that range prints as "?". Nothing is kept between calls.
inline const char* qz_test_kind_name(int kind) {
    static const char* const names[] = {
        "say",    "=",       "global=",    "op=",          "expr",      "if",     "repeat",
        "while",  "for=",    "for-in",     "make",         "blueprint", "switch", "try",
        "throw",  "return",  "break",      "continue",     "run",       "import", "import-path",
        "track",  "untrack", "track-file", "untrack-file", "wait",      "watch",  "unwatch",
        "fuzzy",  "inspect", "terminal",   "gui-terminal", "number",    "bool",   "text",
        "interp", "none",    "name",       "unary",        "binary",    "call",   "list",
        "dict",   "index",   "slice",      "attr",         "lambda",    "chance", "ask",
    };
    return kind >= 0 && kind <= QZ_NODE_ASK ? names[kind] : "?";
}

// %g keeps six significant digits and drops trailing zeros: 2.0 prints as "2", 0.5 as "0.5" and
// 1234567 as "1.23457e+06".
inline std::string qz_test_number(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
}

std::string qz_test_sexpr(const qz_node* n);

// " label{a b}" for statement lists, " label[a b]" for expression lists.
inline std::string qz_test_list(const char* label, const qz_node_list& list, bool exprs = false) {
    // The leading space lets callers append the result directly; an empty label leaves just " {a
    // b}" or " [a b]".
    std::string s = std::string(" ") + label + (exprs ? "[" : "{");
    for (size_t i = 0; i < list.size(); ++i) s += (i ? " " : "") + qz_test_sexpr(list[i].get());
    return s + (exprs ? "]" : "}");
}

// Leaves: numbers, "text", names, True/False/None. Operators: (OP a b).
// Everything else: (kind name name2 flags children lists...).
inline std::string qz_test_sexpr(const qz_node* n) {
    // A missing node still prints, so the children after it keep their visible position.
    if (!n) return "_";
    // These kinds return at once, so their flag, lists and other fields never show. Text is not
    // escaped: a quote inside it appears as it is.
    switch (n->kind) {
        case QZ_NODE_NUMBER: return qz_test_number(n->number);
        case QZ_NODE_TEXT: return "\"" + n->name + "\"";
        case QZ_NODE_NAME: return n->name;
        case QZ_NODE_BOOL: return n->ival ? "True" : "False";
        case QZ_NODE_NONE: return "None";
        case QZ_NODE_UNARY: return std::string("(") + qz_op_name(n->op) + " " + qz_test_sexpr(n->a.get()) + ")";
        case QZ_NODE_BINARY:
            return std::string("(") + qz_op_name(n->op) + " " + qz_test_sexpr(n->a.get()) + " " +
                   qz_test_sexpr(n->b.get()) + ")";
        default: break;
    }
    std::string s = std::string("(") + qz_test_kind_name(n->kind);
    if (n->has_name) s += " '" + n->name + "'";
    if (n->has_name2) s += " as '" + n->name2 + "'";
    if (n->op != QZ_OP_NONE) s += std::string(" ") + qz_op_name(n->op);
    if (n->flag) s += " flag";
    // ival is printed even when it is zero, but for the two terminal kinds only.
    if (n->kind == QZ_NODE_TERMINAL || n->kind == QZ_NODE_GUI_TERMINAL) s += " " + std::to_string(n->ival);
    if (n->kind == QZ_NODE_CHANCE || (n->kind == QZ_NODE_FUZZY && n->name == "strictness"))
        s += " " + qz_test_number(n->number);
    if (!n->rare().params.empty()) {
        s += " (";
        for (size_t i = 0; i < n->rare().params.size(); ++i) s += (i ? " " : "") + qz_name_text(n->rare().params[i]);
        s += ")";
    }
    // Children print up to the last one present. With only a and c set, the output is "a _ c"; the
    // absent d is dropped.
    const qz_node* kids[] = {n->a.get(), n->b.get(), n->c.get(), n->d.get()};
    int last = -1;
    for (int i = 0; i < 4; ++i)
        if (kids[i]) last = i;
    for (int i = 0; i <= last; ++i) s += " " + qz_test_sexpr(kids[i]);
    for (const qz_interp_part& part : n->rare().parts)
        s += part.is_expr ? " " + qz_test_sexpr(part.expr.get()) : " \"" + part.text + "\"";
    // Keys sit in items and their values at the same index in the rare part, so values must be at
    // least as long as items. An empty dict still prints its brackets.
    if (n->kind == QZ_NODE_DICT) {
        s += " [";
        for (size_t i = 0; i < n->items.size(); ++i)
            s += (i ? " " : "") + qz_test_sexpr(n->items[i].get()) + ":" + qz_test_sexpr(n->rare().values[i].get());
        s += "]";
    } else if (!n->items.empty() || n->kind == QZ_NODE_LIST || n->kind == QZ_NODE_CALL) {
        // Lists and calls keep their brackets when empty, giving "(list [])"; other kinds leave
        // them out.
        s += qz_test_list("", n->items, true);
    }
    // An empty body prints nothing, whereas a case below prints "{}" for one.
    if (!n->body.empty()) s += qz_test_list("", n->body);
    for (const qz_case& c : n->rare().cases) s += qz_test_list("case", c.values, true) + qz_test_list("", c.body);
    if (!n->alt.empty()) s += qz_test_list("else", n->alt);
    if (!n->rare().final_body.empty()) s += qz_test_list("finally", n->rare().final_body);
    return s + ")";
}

// A compiled program as its statements' S-expressions joined by "; ", or
// "error L:C message" (1-based line and column) when compiling fails.
inline std::string qz_test_compile(const std::string& source) {
    qz_node_list nodes;
    qz_error err = qz_compile_source("t.qz", source, nodes);
    if (err.failed()) {
        return "error " + std::to_string(err.pos.line + 1) + ":" + std::to_string(err.pos.column + 1) + " " +
               err.message;
    }
    std::string s;
    for (size_t i = 0; i < nodes.size(); ++i) s += (i ? "; " : "") + qz_test_sexpr(nodes[i].get());
    return s;
}
