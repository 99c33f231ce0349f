// Argument checks and small services shared by the builtin groups, beside the
// basic checks of interp/builtin.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builtins/registry.hpp"
#include "interp/interpreter.hpp"

// A copy of `text` with every ASCII letter upper-cased (upper) or lower-cased.
std::string qz_dup_case(std::string_view text, bool upper);

// Argument i as a number truncated toward zero into 32 bits; false with err
// filled: `message` when it is not a number, the limit naming `what` when it is
// NaN or outside the 32-bit range.
bool qz_arg_int32(const qz_value* args, size_t i, int32_t* out, qz_error& err, const char* message, const char* what);

// Argument i as a position in a list (see qz_to_position); false with err
// filled: `message` when it is not a number, "List index out of range" for NaN.
bool qz_arg_position(const qz_value* args, size_t i, long long* out, qz_error& err, const char* message);

// True when every argument in [first, argc) is a number; otherwise fails with `message`.
bool qz_args_all_numbers(const qz_value* args, size_t first, size_t argc, qz_error& err, const char* message);

// An in-place change of a list or dictionary, reported to the interpreter once
// it is done (see qz_mutation).
struct qz_pending_change {
    qz_interpreter* interp;
    qz_mutation mutation;
};

// Call before changing the container.
qz_pending_change qz_begin_change(qz_interpreter* interp, const qz_value& container);
// Call after the change; `appended`: the item an append added, if that was the change.
void qz_finish_change(qz_pending_change& change, const qz_value* appended = nullptr);
