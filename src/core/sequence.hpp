// Operations on texts and lists as sequences: repetition, index normalisation
// and slicing, shared by the evaluator and the builtins.
#pragma once

#include <cstddef>
#include <string>

#include "core/value.hpp"

// `unit` repeated `count` times (nothing for 0 or less).
std::string qz_repeat_text(const std::string& unit, int count);

// An index truncated toward zero, counted from the end when negative; false
// when it falls outside 0..size-1.
bool qz_normalize_index(double index, size_t size, size_t* out);

struct qz_slice_spec {
    bool has_start = false, has_stop = false, has_step = false;
    long long start = 0, stop = 0, step = 1;  // step is never 0
};

// The selected bytes of a text or items of a list (items shared). A positive
// step clamps start and stop into 0..length; a negative one into -1..length-1,
// -1 standing before the first element.
qz_value qz_slice_value(const qz_value& obj, const qz_slice_spec& spec);
