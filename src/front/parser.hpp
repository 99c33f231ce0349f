// The recursive-descent parser: tokens to a list of statement nodes.
#pragma once

#include "core/error.hpp"
#include "front/ast.hpp"
#include "front/lexer.hpp"

// Deepest nesting of brackets, blocks and prefix operators the parser accepts;
// deeper input ends in a syntax error instead of exhausting the stack.
constexpr int QZ_PARSE_DEPTH_LIMIT = 1000;

// Parses a whole program. On failure `out` is empty and the error is returned.
qz_error qz_parse_program(const qz_token_list& tokens, qz_node_list& out);

// Lexes and parses a whole text: the compile step. Positions name `file` and
// refer to `text`.
qz_error qz_compile_source(const std::string& file, const std::string& text, qz_node_list& out);
