// Maths and random builtins: int, random ... clamp.
#include <cmath>
#include <cstdint>
#include <string>

#include "builtins/args.hpp"
#include "interp/interpreter.hpp"
#include "runtime/random.hpp"

// ---- one-number builtins -------------------------------------------------------------

namespace {

// Most of these texts are used twice, in the table row and in the builtin's own argument check, so
// a change here alters both messages together.
constexpr const char* INT_USAGE = "int() takes 1 number";
constexpr const char* ABS_USAGE = "abs() takes 1 number";
constexpr const char* SQRT_USAGE = "sqrt() takes 1 number";
constexpr const char* SIN_USAGE = "sin() takes 1 number";
constexpr const char* COS_USAGE = "cos() takes 1 number";
constexpr const char* TAN_USAGE = "tan() takes 1 number";
constexpr const char* EXP_USAGE = "exp() takes 1 number";
constexpr const char* FLOOR_USAGE = "floor() takes 1 number";
constexpr const char* CEIL_USAGE = "ceil() takes 1 number";
constexpr const char* ROUND_USAGE = "round(number, digits) takes a number and an optional number of digits";
constexpr const char* ATAN2_USAGE = "atan2(y, x) takes 2 numbers";
constexpr const char* LOG_USAGE = "log(x, base) takes 1 or 2 numbers";
constexpr const char* POW_USAGE = "pow(base, exponent) takes 2 numbers";
constexpr const char* CLAMP_USAGE = "clamp(value, low, high) takes three numbers";
constexpr const char* MIN_USAGE = "min(...) expects numbers or a list of numbers";
constexpr const char* MAX_USAGE = "max(...) expects numbers or a list of numbers";
constexpr const char* SUM_USAGE = "sum(...) expects numbers or a list of numbers";
constexpr const char* RANDOM_USAGE = "random(min, max) takes 2 numbers";
constexpr const char* RANDOM_FLOAT_USAGE = "random_float() takes 0 or 2 numbers";
constexpr const char* CHOICE_USAGE = "choice(sequence) takes a non-empty list or text";
constexpr const char* SHUFFLE_USAGE = "shuffle(list) takes a list";

// Doubles of this magnitude or more have no fractional part.
constexpr double QZ_WHOLE_LIMIT = 4503599627370496.0;  // 2^52

using unary_fn = double (*)(double);

// The one-number builtins: the single argument must be a number.
qz_value apply_unary(const qz_value* args, qz_error& err, const char* usage, unary_fn fn) {
    double x = 0;
    // A failed check has already received err and the usage text, so an empty value is all that is
    // left to return.
    if (!qz_arg_number(args, 0, &x, err, usage)) return {};
    return qz_make_number(fn(x));
}

}  // namespace

// trunc, floor and ceil leave magnitudes of 2^52 and more unchanged by themselves.
qz_value qz_builtin_int(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    // Truncation drops the fraction towards zero: int(-2.7) is -2, where floor gives -3. The
    // lambda captures nothing and so converts to the plain function pointer apply_unary takes; it
    // also picks the double version of an overloaded library function.
    return apply_unary(args, err, INT_USAGE, [](double x) { return std::trunc(x); });
}

qz_value qz_builtin_floor(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return apply_unary(args, err, FLOOR_USAGE, [](double x) { return std::floor(x); });
}

qz_value qz_builtin_ceil(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return apply_unary(args, err, CEIL_USAGE, [](double x) { return std::ceil(x); });
}

qz_value qz_builtin_abs(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return apply_unary(args, err, ABS_USAGE, [](double x) { return std::fabs(x); });
}

qz_value qz_builtin_sin(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return apply_unary(args, err, SIN_USAGE, [](double x) { return std::sin(x); });
}

qz_value qz_builtin_cos(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return apply_unary(args, err, COS_USAGE, [](double x) { return std::cos(x); });
}

qz_value qz_builtin_tan(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return apply_unary(args, err, TAN_USAGE, [](double x) { return std::tan(x); });
}

qz_value qz_builtin_sqrt(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    double x = 0;
    if (!qz_arg_number(args, 0, &x, err, SQRT_USAGE)) return {};
    // Checked first because std::sqrt would turn a negative number into NaN instead of reporting
    // an error.
    if (x < 0) return qz_builtin_fail(err, "sqrt() cannot use a negative number");
    return qz_make_number(std::sqrt(x));
}

qz_value qz_builtin_exp(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    double x = 0;
    if (!qz_arg_number(args, 0, &x, err, EXP_USAGE)) return {};
    double result = std::exp(x);
    // A double overflows to infinity a little above x = 709, so exp(710) is reported as an error.
    // Very negative inputs merely shrink to 0 and pass.
    if (!std::isfinite(result)) return qz_builtin_fail(err, "exp() result is too large");
    return qz_make_number(result);
}

// ---- builtins of two or more numbers -------------------------------------------------------

qz_value qz_builtin_round(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    // All arguments are checked before args[0].num() is read further down. The digits then get a
    // second, stricter check as a 32-bit integer.
    if (!qz_args_all_numbers(args, 0, argc, err, ROUND_USAGE)) return {};
    int32_t digits = 0;
    if (argc == 2 && !qz_arg_int32(args, 1, &digits, err, ROUND_USAGE, "round() digits")) return {};
    // Without a digits argument the scale is 1. Negative digits round to the left of the point:
    // round(1234, -2) scales to about 12.34, rounds to 12 and divides by 0.01 to give 1200.
    double scale = std::pow(10.0, digits);
    // 10^400 overflows to infinity and 10^-400 underflows to 0; the division at the end would be
    // meaningless with either.
    if (scale == 0 || !std::isfinite(scale)) return qz_builtin_fail(err, "Cannot round that number");
    // Rounding adds or subtracts a half by sign, so 2.5 becomes floor(3.0) = 3 and -2.5 becomes
    // ceil(-3.0) = -3. From 2^52 on the step is skipped: the value is already whole, and adding
    // 0.5 could itself shift an odd one to its even neighbour.
    double scaled = args[0].num() * scale;
    // Halves round away from zero.
    if (std::fabs(scaled) < QZ_WHOLE_LIMIT) scaled = scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5);
    return qz_make_number(scaled / scale);
}

qz_value qz_builtin_atan2(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 2, err, ATAN2_USAGE)) return {};
    // y comes first. Passing both numbers keeps the quadrant: atan2(1, -1) is about 2.356, while
    // the arctangent of the quotient -1 would be about -0.785.
    return qz_make_number(std::atan2(args[0].num(), args[1].num()));
}

qz_value qz_builtin_log(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, argc, err, LOG_USAGE)) return {};
    double x = args[0].num();
    // Written as !(x > 0) so that NaN, for which every comparison is false, is refused together
    // with zero and negatives.
    if (!(x > 0)) return qz_builtin_fail(err, "log() argument must be positive");
    if (argc == 1) return qz_make_number(std::log(x));
    double base = args[1].num();
    // A base of 1 has the logarithm 0, which would be the divisor in the last line.
    if (!(base > 0) || base == 1) return qz_builtin_fail(err, "log() base must be positive and not 1");
    // Change of base: log(8, 2) is ln 8 / ln 2, about 2.079 / 0.693, which is 3 up to rounding.
    return qz_make_number(std::log(x) / std::log(base));
}

qz_value qz_builtin_pow(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 2, err, POW_USAGE)) return {};
    // Uses the interpreter's own power operation. The returned number cannot signal a failure, so
    // err has to be tested before the result is used.
    double result = qz_interpreter_arith(QZ_OP_POW, args[0].num(), args[1].num(), &err);
    if (err.failed()) return {};
    return qz_make_number(result);
}

qz_value qz_builtin_clamp(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!qz_args_all_numbers(args, 0, 3, err, CLAMP_USAGE)) return {};
    double value = args[0].num(), low = args[1].num(), high = args[2].num();
    // Crossed limits have no sensible answer: clamp(5, 10, 0) would first be raised to 10 and then
    // lowered to 0. With ordered limits, clamp(15, 0, 10) passes the low test as 15 and ends at
    // 10.
    if (low > high) return qz_builtin_fail(err, "clamp low cannot be greater than high");
    double result = value < low ? low : value;
    return qz_make_number(result > high ? high : result);
}

// ---- min, max, sum -------------------------------------------------------------------

namespace {

// The numbers min, max and sum work on: a single list argument's elements, or
// the arguments themselves.
struct qz_number_source {
    // Exactly one of args and list is set by qz_collect_numbers, and at() uses list when it is not
    // null. Both point to the caller's arguments, so the source must not outlive the call.
    const qz_value* args = nullptr;
    const qz_value* list = nullptr;
    size_t size = 0;
    const qz_value& at(size_t i) const { return list ? qz_list_get(*list, i) : args[i]; }
};

// Fills `out` and returns true only when there is at least one element and each is a number;
// otherwise err gets the usage text.
bool qz_collect_numbers(const qz_value* args, size_t argc, const char* usage, qz_number_source* out, qz_error& err) {
    // A list counts as the source only when it is the sole argument. max([1, 2], 3) takes the
    // other branch and fails, since its first element is a list and not a number.
    if (argc == 1 && args[0].is_list()) {
        out->list = &args[0];
        out->size = qz_list_size(args[0]);
    } else {
        out->args = args;
        out->size = argc;
    }
    bool usable = out->size > 0;
    // `usable` is part of the loop condition, so the scan ends at the first element that is not a
    // number.
    for (size_t i = 0; usable && i < out->size; ++i) usable = out->at(i).is_number();
    if (!usable) qz_runtime_error(err, usage);
    return usable;
}

// The first number, replaced by each later one that `better` prefers.
template <typename Better>
qz_value pick_number(const qz_value* args, size_t argc, const char* usage, qz_error& err, Better better) {
    qz_number_source numbers;
    if (!qz_collect_numbers(args, argc, usage, &numbers, err)) return {};
    // Element 0 exists because an empty source was refused above. The comparisons passed in are
    // strict, so an equal later number does not replace the current one; max(3, 7, 5) goes from 3
    // to 7 and stays there.
    double best = numbers.at(0).num();
    for (size_t i = 1; i < numbers.size; ++i)
        if (better(numbers.at(i).num(), best)) best = numbers.at(i).num();
    return qz_make_number(best);
}

}  // namespace

qz_value qz_builtin_min(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    return pick_number(args, argc, MIN_USAGE, err, [](double x, double best) { return x < best; });
}

qz_value qz_builtin_max(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    return pick_number(args, argc, MAX_USAGE, err, [](double x, double best) { return x > best; });
}

qz_value qz_builtin_sum(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    // An empty list sums to 0. This has to come before qz_collect_numbers, which treats an empty
    // source as an error, as it should for min and max.
    if (argc == 1 && args[0].is_list() && qz_list_size(args[0]) == 0) return qz_make_number(0);
    qz_number_source numbers;
    if (!qz_collect_numbers(args, argc, SUM_USAGE, &numbers, err)) return {};
    double total = 0;
    for (size_t i = 0; i < numbers.size; ++i) total += numbers.at(i).num();
    return qz_make_number(total);
}

// ---- random builtins -------------------------------------------------------------------------

qz_value qz_builtin_random(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    int32_t bounds[2] = {0, 0};
    for (size_t i = 0; i < 2; ++i)
        if (!qz_arg_int32(args, i, &bounds[i], err, "random arguments must be numbers", "random() bounds")) return {};
    long long lo = bounds[0], hi = bounds[1];
    // Equal bounds are allowed and give a span of 1, so the result is that bound. A reversed pair
    // would make the span zero or negative.
    if (lo > hi) return qz_builtin_fail(err, "random minimum must not be greater than maximum");
    // Counted in 64 bits: the whole 32-bit range holds 2^32 values, which 32 bits cannot count.
    long long span = hi - lo + 1;
    // Both ends are included. For random(1, 6) the span is 6, and a draw of 20 gives 1 + 20 % 6 =
    // 3.
    return qz_make_number(static_cast<double>(lo + qz_random15() % span));
}

qz_value qz_builtin_random_float(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    // The table row can only state a range of 0 to 2 arguments, so the count in the middle is
    // refused here.
    if (argc == 1) return qz_builtin_fail(err, RANDOM_FLOAT_USAGE);
    if (!qz_args_all_numbers(args, 0, argc, err, RANDOM_FLOAT_USAGE)) return {};
    int r = qz_random15();
    // The divisors differ on purpose of range: here a draw of 32767 gives 32767 / 32768, just
    // under 1, while the two-argument form divides by 32767, so the same draw for random_float(2,
    // 4) gives 4 itself.
    if (argc == 0) return qz_make_number(r / 32768.0);
    double lo = args[0].num(), hi = args[1].num();
    if (lo > hi) return qz_builtin_fail(err, "random_float minimum must not be greater than maximum");
    return qz_make_number(lo + (hi - lo) * r / 32767.0);
}

qz_value qz_builtin_choice(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const qz_value& seq = args[0];
    // Text and list are handled apart, and emptiness is tested in both before the draw is reduced,
    // because a remainder by zero is undefined. A draw of 7 on a five-element list picks index 7 %
    // 5 = 2.
    if (seq.is_text()) {
        const std::string& text = seq.text();
        if (text.empty()) return qz_builtin_fail(err, "choice() cannot pick from empty text");
        return qz_make_text(std::string(1, text[static_cast<size_t>(qz_random15()) % text.size()]));
    }
    if (!seq.is_list()) return qz_builtin_fail(err, CHOICE_USAGE);
    size_t n = qz_list_size(seq);
    if (n == 0) return qz_builtin_fail(err, "choice() cannot pick from an empty list");
    return qz_list_get(seq, static_cast<size_t>(qz_random15()) % n);
}

qz_value qz_builtin_shuffle(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    if (!qz_arg_list(args, 0, err, SHUFFLE_USAGE)) return {};
    const qz_value& list = args[0];
    // The swaps lie between qz_begin_change and qz_finish_change, and nothing in between returns
    // early. Keep it so, or a begun change would stay unfinished.
    qz_pending_change change = qz_begin_change(interp, list);
    // Fisher-Yates from the back: k is the length of the part still to be shuffled, and slot k - 1
    // is swapped with a slot j from 0 to k - 1. With [A, B, C] and draws 4 and 3, j is 1 for k =
    // 3, giving [A, C, B]; then j is 1 for k = 2, and C stays. Lists of fewer than two elements
    // skip the loop.
    for (size_t k = qz_list_size(list); k >= 2; --k) {
        size_t j = static_cast<size_t>(qz_random15()) % k;
        // Kept as a value of its own, since the next line overwrites this slot.
        qz_value last = qz_list_get(list, k - 1);
        qz_list_set(list, k - 1, qz_list_get(list, j));
        qz_list_set(list, j, std::move(last));
    }
    qz_finish_change(change);
    // The argument itself is returned; the elements were rearranged in place.
    return list;
}

// Several builtins read args by index without testing argc, so the two counts in each row must
// match what the function reads. The null row ends the table for the registry's scan.
const qz_builtin_def QZ_MATH_BUILTINS[] = {
    {"int", qz_builtin_int, 1, 1, INT_USAGE},
    {"random", qz_builtin_random, 2, 2, RANDOM_USAGE},
    {"random_float", qz_builtin_random_float, 0, 2, RANDOM_FLOAT_USAGE},
    {"choice", qz_builtin_choice, 1, 1, CHOICE_USAGE},
    {"shuffle", qz_builtin_shuffle, 1, 1, SHUFFLE_USAGE},
    {"abs", qz_builtin_abs, 1, 1, ABS_USAGE},
    {"sqrt", qz_builtin_sqrt, 1, 1, SQRT_USAGE},
    {"round", qz_builtin_round, 1, 2, ROUND_USAGE},
    {"sin", qz_builtin_sin, 1, 1, SIN_USAGE},
    {"cos", qz_builtin_cos, 1, 1, COS_USAGE},
    {"tan", qz_builtin_tan, 1, 1, TAN_USAGE},
    {"atan2", qz_builtin_atan2, 2, 2, ATAN2_USAGE},
    {"log", qz_builtin_log, 1, 2, LOG_USAGE},
    {"exp", qz_builtin_exp, 1, 1, EXP_USAGE},
    {"pow", qz_builtin_pow, 2, 2, POW_USAGE},
    {"floor", qz_builtin_floor, 1, 1, FLOOR_USAGE},
    {"ceil", qz_builtin_ceil, 1, 1, CEIL_USAGE},
    {"min", qz_builtin_min, 1, QZ_ANY_COUNT, MIN_USAGE},
    {"max", qz_builtin_max, 1, QZ_ANY_COUNT, MAX_USAGE},
    {"sum", qz_builtin_sum, 1, QZ_ANY_COUNT, SUM_USAGE},
    {"clamp", qz_builtin_clamp, 3, 3, CLAMP_USAGE},
    {nullptr, nullptr, 0, 0, nullptr},
};
