/*
 * Builds source records and the positions that point into them, and deletes a record once its last
 * handle is gone.
 */
#include "core/pos.hpp"

const std::string& qz_pos::file() const {
    static const std::string empty;
    return src ? src->file : empty;
}

void qz_destroy(const qz_source* src) { delete src; }

qz_source_ref qz_source_new(std::string file, std::string text) {
    auto* src = new qz_source;
    src->file = std::move(file);
    src->text = std::move(text);
    // The count already starts at 1, so sharing here would leave it one too high.
    return qz_source_ref::adopt(src);
}

qz_pos qz_pos_new(std::string file, int line, int column, std::string text) {
    qz_pos pos;
    pos.src = qz_source_new(std::move(file), std::move(text));
    pos.line = line;
    pos.column = column;
    return pos;
}
