// Operations on texts and lists as sequences: repetition, index normalisation
// and slicing, shared by the evaluator and the builtins.
#pragma once

#include <cstddef>
#include <string>

#include "core/error.hpp"
#include "core/value.hpp"

// The count of a repetition (`*` of a text or list by a number): truncated
// toward zero, negative counting as 0; false (err filled) for NaN and for
// counts outside the 32-bit range.
bool qz_repeat_count(double n, size_t* out, qz_error& err);

// `unit` repeated `count` times. A result that cannot fit in memory throws
// std::bad_alloc before anything is built.
std::string qz_repeat_text(const std::string& unit, size_t count);

// Room for `count` copies of `unit_size` bytes; throws std::bad_alloc when the
// product overflows or exceeds the machine's memory.
size_t qz_repeat_size(size_t unit_size, size_t count);

// Lowers the most one repetition may build (the machine's memory) to `bytes`:
// the fuzz targets allow 1 GB, so that one input cannot stall a run for
// minutes while it fills the memory.
void qz_limit_repetitions(unsigned long long bytes);

// An index truncated toward zero, counted from the end when negative; false
// when it is NaN or falls outside 0..size-1.
bool qz_normalize_index(double index, size_t size, size_t* out);

struct qz_slice_spec {
    bool has_start = false, has_stop = false, has_step = false;
    long long start = 0, stop = 0, step = 1;  // step is never 0
};

// The selected bytes of a text or items of a list (items shared). A positive
// step clamps start and stop into 0..length; a negative one into -1..length-1,
// -1 standing before the first element.
qz_value qz_slice_value(const qz_value& obj, const qz_slice_spec& spec);
