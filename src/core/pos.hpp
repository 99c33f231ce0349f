// Source positions.
//
// All tokens, nodes and errors of one lexed text share one qz_source record (the
// file name and the whole text), so a position is cheap to copy: a counted pointer
// plus a line and a column, both counted from 0, the column in bytes.
#pragma once

#include <cstdint>
#include <string>

#include "core/ref.hpp"

struct qz_source {
    mutable uint32_t refs = 1;  // counted through const handles: the record itself never changes
    std::string file;           // a path, or "<stdin>", "<repl>", "<inline>"; empty when unknown
    std::string text;           // the text in which line and column count
};

void qz_destroy(const qz_source* src);
// One pointer, not two: every token and node holds a position.
using qz_source_ref = qz_ref<const qz_source>;

struct qz_pos {
    qz_source_ref src;  // null: the position is absent
    int line = 0;
    int column = 0;

    bool present() const { return bool(src); }
    const std::string& file() const;  // "" when absent
};

// A source record for `file` and `text`.
qz_source_ref qz_source_new(std::string file, std::string text);

// A position naming only a file (no source text), for errors outside any parsed text.
qz_pos qz_pos_new(std::string file, int line, int column, std::string text);
