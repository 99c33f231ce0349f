// Source positions.
//
// All tokens, nodes and errors of one lexed text share one qz_source record (the
// file name and the whole text), so a position is cheap to copy: a shared pointer
// plus a line and a column, both counted from 0, the column in bytes.
#pragma once

#include <memory>
#include <string>

struct qz_source {
    std::string file;  // a path, or "<stdin>", "<repl>", "<inline>"; empty when unknown
    std::string text;  // the text in which line and column count
};

struct qz_pos {
    std::shared_ptr<const qz_source> src;  // null: the position is absent
    int line = 0;
    int column = 0;

    bool present() const { return src != nullptr; }
    const std::string& file() const;  // "" when absent
};

// A source record for `file` and `text`.
std::shared_ptr<const qz_source> qz_source_new(std::string file, std::string text);

// A position naming only a file (no source text), for errors outside any parsed text.
qz_pos qz_pos_new(std::string file, int line, int column, std::string text);
