// Short ways to build values in the core unit tests.
#pragma once

#include <initializer_list>

#include "core/value.hpp"

inline qz_value num(double n) { return qz_make_number(n); }
inline qz_value txt(const char* s) { return qz_make_text(s); }

inline qz_value list_of(std::initializer_list<qz_value> items) {
    qz_value l = qz_make_list();
    for (const qz_value& v : items) qz_list_push(l, v);
    return l;
}
