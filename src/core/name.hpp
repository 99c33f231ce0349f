// Interned identifier texts.
//
// Every variable, parameter and field name is interned once, so scopes compare
// names by pointer and reuse the hash computed here. Interned names live for the
// whole process (the table only grows; a program has few distinct names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct qz_name_rec {
    std::string text;
    size_t hash;
    // Where a scope last held this name: scopes of one function or blueprint
    // bind their names in the same order, so a lookup tries that place first.
    // Only a guess, checked before use, so it may change on a const record.
    mutable uint32_t slot_hint = 0;
    // Whether a root scope (one without a parent, such as an interpreter's
    // globals) has ever had an entry of this name; a search of a root for a
    // name without it can be skipped.
    mutable bool bound_in_root = false;
};

using qz_name = const qz_name_rec*;

// The unique record for `text`, created on first use.
qz_name qz_intern(std::string_view text);

// The interned name of `text` with every underscore turned into a space: the form
// in which the lexer stores identifiers (attribute names and import aliases use it).
qz_name qz_intern_spaced(std::string_view text);

// `text` with every space turned back into an underscore (attribute names, renderings).
std::string qz_underscored(std::string_view text);

// Names the interpreter compares against, interned once.
struct qz_names_t {
    qz_name prev, self, this_;
};
inline const qz_names_t& qz_names() {
    static const qz_names_t names{qz_intern("prev"), qz_intern("self"), qz_intern("this")};
    return names;
}

inline const std::string& qz_name_text(qz_name n) {
    static const std::string empty;
    return n ? n->text : empty;
}
