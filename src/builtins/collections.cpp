// Conversion and collection builtins: len ... reverse.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "builtins/args.hpp"
#include "core/render.hpp"
#include "core/sequence.hpp"
#include "core/text.hpp"
#include "interp/interpreter.hpp"

namespace {

// Many of these texts serve twice: the table at the end stores them beside each builtin's argument
// limits, and the functions themselves use them when an argument has the wrong kind. Rewording one
// changes the message in both places.
constexpr const char* LEN_USAGE = "len() takes 1 argument";
constexpr const char* NUM_USAGE = "num() takes 1 argument";
constexpr const char* STR_USAGE = "str() takes 1 argument";
constexpr const char* BOOL_USAGE = "bool() takes 1 argument";
constexpr const char* TYPE_USAGE = "type(value) takes 1 argument";
constexpr const char* APPEND_USAGE = "append(list, item) takes a list and an item";
constexpr const char* INSERT_USAGE = "insert(list, index, item) takes a list, index, and item";
constexpr const char* CLEAR_USAGE = "clear(collection) takes a list or dictionary";
constexpr const char* REMOVE_USAGE = "remove(list, index) takes a list and a number";
constexpr const char* REMOVE_ITEM_USAGE = "remove_item(list, item) takes a list and an item";
constexpr const char* INDEX_OF_USAGE = "index_of(sequence, item) takes a list or text and an item";
constexpr const char* CONTAINS_USAGE = "contains(container, item) takes 2 arguments";
constexpr const char* CONTAINS_KINDS = "contains expects text, a list, or a dictionary";
constexpr const char* COUNT_USAGE = "count(sequence, item) takes a list or text and an item";
constexpr const char* KEYS_USAGE = "keys(dictionary) takes a dictionary";
constexpr const char* VALUES_USAGE = "values(dictionary) takes a dictionary";
constexpr const char* ITEMS_USAGE = "items(dictionary) takes a dictionary";
constexpr const char* SLICE_USAGE = "slice(sequence, start, end, step) takes 3 or 4 arguments";
constexpr const char* RANGE_USAGE = "range(stop) or range(start, stop, step) takes 1 to 3 numbers";
constexpr const char* MAP_USAGE = "map(list, function) expects a list and a function";
constexpr const char* FILTER_USAGE = "filter(list, function) expects a list and a function";
constexpr const char* ANY_USAGE = "any(list) takes a list";
constexpr const char* ALL_USAGE = "all(list) takes a list";
constexpr const char* SORT_USAGE = "sort(list, reverse=false) takes a list and optional reverse boolean";
constexpr const char* REVERSE_USAGE = "reverse() takes a list or text";

// Script numbers are doubles, which hold whole numbers exactly up to 2^53.
qz_value count_value(size_t n) { return qz_make_number(static_cast<double>(n)); }

// Position of the first element equal to `item`, or -1.
long long find_in_list(const qz_value& list, const qz_value& item) {
    size_t n = qz_list_size(list);
    for (size_t i = 0; i < n; ++i)
        if (qz_values_equal(qz_list_get(list, i), item)) return static_cast<long long>(i);
    return -1;
}

size_t count_in_list(const qz_value& list, const qz_value& item) {
    size_t found = 0;
    size_t n = qz_list_size(list);
    for (size_t i = 0; i < n; ++i)
        if (qz_values_equal(qz_list_get(list, i), item)) ++found;
    return found;
}

// Non-overlapping occurrences; the empty needle fits before every byte and at the end.
size_t count_in_text(const std::string& text, const std::string& needle) {
    // This case must leave early: with an empty needle the loop below would advance by 0 and find
    // the same place forever. Text "abc" gives 4.
    if (needle.empty()) return text.size() + 1;
    size_t found = 0;
    // The search resumes after the whole match, so "aaaa" holds "aa" twice, at 0 and 2, and not
    // three times.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++found;
    return found;
}

// Index before which `insert` puts its item: negative counts from the end,
// and anything outside the list clamps to its ends.
size_t insert_position(long long index, size_t size) {
    // With 3 elements, -1 becomes 2 and the item lands before the last element; -9 becomes -6 and
    // clamps to 0; 10 clamps to 3, which adds at the end.
    long long i = index;
    long long n = static_cast<long long>(size);
    if (i < 0) i += n;
    return static_cast<size_t>(std::clamp(i, 0LL, n));
}

// The element `remove` takes (negative counts from the end); false when outside the list.
bool element_position(long long index, size_t size, size_t* out) {
    // Unlike insert_position this refuses instead of clamping, since there must be an element to
    // take. With 3 elements, -1 gives 2 and -3 gives 0, while -4 and 3 fail and leave *out
    // untouched.
    long long i = index;
    long long n = static_cast<long long>(size);
    if (i < 0) i += n;
    if (i < 0 || i >= n) return false;
    *out = static_cast<size_t>(i);
    return true;
}

}  // namespace

// ---- conversion ---------------------------------------------------------------

qz_value qz_builtin_len(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    // args[0] is read without looking at the argument count; the table entry asks for exactly 1.
    // Text is measured in bytes, so a character that takes two bytes in UTF-8 counts as 2.
    const qz_value& v = args[0];
    if (v.is_text()) return count_value(v.text().size());
    if (v.is_list()) return count_value(qz_list_size(v));
    if (v.is_dict()) return count_value(qz_dict_size(v));
    return qz_builtin_fail(err, "len() works on text, lists, or dictionaries");
}

// Numbers pass through unchanged and booleans become 1 or 0. Text has to parse as a number, and
// the remaining kinds, None included, are errors and not zero.
qz_value qz_builtin_num(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const qz_value& v = args[0];
    if (v.is_number()) return v;
    if (v.is_bool()) return qz_make_number(v.flag() ? 1 : 0);
    if (!v.is_text()) return qz_builtin_fail(err, "num() expects text, a number, or a boolean");
    double n = 0;
    if (qz_parse_number(v.text(), &n)) return qz_make_number(n);
    // The message holds the text up to its first NUL byte.
    return qz_builtin_fail(err, qz_format_cut(QZ_MESSAGE_SIZE, "Cannot convert '%s' to a number", v.text().c_str()));
}

// Text is returned as it is; other kinds go through their display form.
qz_value qz_builtin_str(qz_interpreter*, const qz_value* args, size_t, qz_error&) {
    if (args[0].is_text()) return args[0];
    return qz_make_text(qz_value_display(args[0]));
}

qz_value qz_builtin_bool(qz_interpreter*, const qz_value* args, size_t, qz_error&) {
    return qz_make_bool(qz_is_truthy(args[0]));
}

qz_value qz_builtin_type(qz_interpreter*, const qz_value* args, size_t, qz_error&) {
    return qz_make_text(qz_type_name(args[0]));
}

// ---- in-place changes ------------------------------------------------------------

qz_value qz_builtin_append(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    if (!qz_arg_list(args, 0, err, APPEND_USAGE)) return {};
    // The change is opened before the push and closed after it. Append is the one builtin here
    // that also hands over the added item, which selects the longer form of the report in
    // qz_finish_change.
    qz_pending_change change = qz_begin_change(interp, args[0]);
    qz_list_push(args[0], args[1]);
    qz_finish_change(change, &args[1]);
    return args[0];
}

qz_value qz_builtin_insert(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    long long index = 0;
    // Both checks come before the change is opened, so a refused call leaves neither an altered
    // list nor an unfinished change. An index outside the list is no error here, because
    // insert_position clamps it.
    if (!qz_arg_list(args, 0, err, INSERT_USAGE) || !qz_arg_position(args, 1, &index, err, INSERT_USAGE)) return {};
    qz_pending_change change = qz_begin_change(interp, args[0]);
    qz_list_insert(args[0], insert_position(index, qz_list_size(args[0])), args[2]);
    qz_finish_change(change);
    return args[0];
}

qz_value qz_builtin_clear(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    const qz_value& c = args[0];
    // Accepts two kinds, so it tests them by hand and not through qz_arg_list. The changed
    // container itself is returned, not a new one.
    if (!c.is_list() && !c.is_dict()) return qz_builtin_fail(err, CLEAR_USAGE);
    qz_pending_change change = qz_begin_change(interp, c);
    if (c.is_list())
        qz_list_clear(c);
    else
        qz_dict_clear(c);
    qz_finish_change(change);
    return c;
}

qz_value qz_builtin_remove(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    long long index = 0;
    if (!qz_arg_list(args, 0, err, REMOVE_USAGE) || !qz_arg_position(args, 1, &index, err, REMOVE_USAGE)) return {};
    size_t at = 0;
    // The range is tested before the change is opened. An empty list fails for every index.
    if (!element_position(index, qz_list_size(args[0]), &at)) return qz_builtin_fail(err, "List index out of range");
    qz_pending_change change = qz_begin_change(interp, args[0]);
    // Kept in a local so that the change can be closed before the element is returned to the
    // script.
    qz_value removed = qz_list_pop_at(args[0], at);
    qz_finish_change(change);
    return removed;
}

// Removes the first equal element only: taking 3 from [3, 5, 3] leaves [5, 3]. When nothing
// matches, the result is false and no change is opened, as the list stays the same.
qz_value qz_builtin_remove_item(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    if (!qz_arg_list(args, 0, err, REMOVE_ITEM_USAGE)) return {};
    long long at = find_in_list(args[0], args[1]);
    if (at < 0) return qz_make_bool(false);
    qz_pending_change change = qz_begin_change(interp, args[0]);
    qz_list_pop_at(args[0], static_cast<size_t>(at));
    qz_finish_change(change);
    return qz_make_bool(true);
}

// ---- searching ----------------------------------------------------------------------

qz_value qz_builtin_index_of(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    // A list is searched by value equality, text for a substring. Both give -1 when nothing is
    // found. Positions in text are byte offsets, and empty text is found at 0.
    const qz_value& seq = args[0];
    if (seq.is_list()) return qz_make_number(static_cast<double>(find_in_list(seq, args[1])));
    if (!seq.is_text()) return qz_builtin_fail(err, INDEX_OF_USAGE);
    if (!args[1].is_text()) return qz_builtin_fail(err, "index_of on text needs text to look for");
    size_t at = seq.text().find(args[1].text());
    return qz_make_number(at == std::string::npos ? -1.0 : static_cast<double>(at));
}

// The tests fall through in order. A list accepts an item of any kind, but text needs a text item
// and a dictionary needs an item of a kind that can be a key. Other pairings reach the last line
// and are an error, not false.
qz_value qz_builtin_contains(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const qz_value& c = args[0];
    const qz_value& item = args[1];
    if (c.is_text() && item.is_text()) return qz_make_bool(c.text().find(item.text()) != std::string::npos);
    if (c.is_list()) return qz_make_bool(find_in_list(c, item) >= 0);
    if (c.is_dict() && qz_is_dict_key_kind(item)) return qz_make_bool(qz_dict_has(c, item));
    return qz_builtin_fail(err, CONTAINS_KINDS);
}

// Follows the same pattern as index_of: a list takes an item of any kind, text only takes text.
qz_value qz_builtin_count(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const qz_value& seq = args[0];
    if (seq.is_list()) return count_value(count_in_list(seq, args[1]));
    if (!seq.is_text()) return qz_builtin_fail(err, COUNT_USAGE);
    if (!args[1].is_text()) return qz_builtin_fail(err, "count on text expects text");
    return count_value(count_in_text(seq.text(), args[1].text()));
}

// ---- dictionary views ------------------------------------------------------------------

namespace {

// A new list holding pick(entry) for every entry of the dictionary argument, in entry order.
template <typename Pick>
qz_value dict_view(const qz_value* args, qz_error& err, const char* usage, Pick pick) {
    // After the kind check, the caller's pick decides what each entry contributes. Since keys,
    // values and items share this loop, their results line up by index for an unchanged
    // dictionary.
    if (!qz_arg_kind(args, 0, QZ_DICT, err, usage)) return {};
    size_t n = qz_dict_size(args[0]);
    qz_value out = qz_make_list(n);
    for (size_t i = 0; i < n; ++i) qz_list_push(out, pick(qz_dict_entry_at(args[0], i)));
    return out;
}

}  // namespace

qz_value qz_builtin_keys(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return dict_view(args, err, KEYS_USAGE, [](const qz_dict_entry& e) { return e.key; });
}

qz_value qz_builtin_values(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return dict_view(args, err, VALUES_USAGE, [](const qz_dict_entry& e) { return e.value; });
}

// Each entry becomes a new two-element list, key first, so {"hp": 100} gives [["hp", 100]].
qz_value qz_builtin_items(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    return dict_view(args, err, ITEMS_USAGE, [](const qz_dict_entry& e) {
        qz_value pair = qz_make_list(2);
        qz_list_push(pair, e.key);
        qz_list_push(pair, e.value);
        return pair;
    });
}

// ---- slices and ranges ------------------------------------------------------------------

qz_value qz_builtin_slice(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    const qz_value& seq = args[0];
    if (!seq.is_text() && !seq.is_list()) return qz_builtin_fail(err, "slice expects text or a list");
    // Positions are numbers (NaN refused) or none.
    long long parts[3] = {0, 0, 1};
    // Argument i fills parts[i - 1]. None skips the conversion and keeps the default already
    // there, so a step that is None or left out stays 1.
    for (size_t i = 1; i < argc; ++i)
        if (!args[i].is_none() && !(args[i].is_number() && qz_to_position(args[i].num(), &parts[i - 1])))
            return qz_builtin_fail(err, "slice positions must be numbers or None");
    // Tested after conversion, so a step that merely converts to 0 is refused as well.
    if (parts[2] == 0) return qz_builtin_fail(err, "slice step cannot be zero");

    qz_slice_spec spec;
    // The flags tell a bound given as None from an explicit 0, since parts holds 0 in both cases.
    // Reading args[1] and args[2] relies on the minimum of 3 arguments in the table.
    spec.has_start = args[1].is_number();
    spec.start = parts[0];
    spec.has_stop = args[2].is_number();
    spec.stop = parts[1];
    // Can be set without a test, because parts[2] holds 1 when the script gave no step.
    spec.has_step = true;
    spec.step = parts[2];
    return qz_slice_value(seq, spec);
}

qz_value qz_builtin_range(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    // The last entry is the default step. Unlike slice, range accepts no None: each argument given
    // must be a number that fits 32 bits.
    int32_t parts[3] = {0, 0, 1};
    for (size_t i = 0; i < argc; ++i)
        if (!qz_arg_int32(args, i, &parts[i], err, RANGE_USAGE, "range() bounds and step")) return {};
    // A single argument is the stop, not the start: range(5) runs from 0 to 5 with step 1, while
    // range(2, 5) takes the bounds in order.
    long long start = argc == 1 ? 0 : parts[0], stop = argc == 1 ? parts[0] : parts[1], step = parts[2];
    if (step == 0) return qz_builtin_fail(err, "range() step cannot be zero");

    // Bounds and step are 32-bit, so the count and every element fit in 64 bits.
    long long span = step > 0 ? stop - start : start - stop;
    // Negating in 64 bits matters: the lowest 32-bit step has no positive counterpart in 32 bits.
    long long stride = step > 0 ? step : -step;
    // Division rounded up, with the stop left out. range(0, 10, 3) has span 10 and stride 3, so
    // (10 + 2) / 3 = 4 elements: 0, 3, 6, 9. range(5, 0, -2) has (5 + 1) / 2 = 3: 5, 3, 1. A step
    // that leads away from the stop makes the span negative and the list empty.
    long long count = span > 0 ? (span + stride - 1) / stride : 0;
    qz_repeat_size(sizeof(qz_value), static_cast<size_t>(count));  // refuses a list bigger than memory
    qz_value out = qz_make_list(static_cast<size_t>(count));
    for (long long k = 0; k < count; ++k) qz_list_push(out, qz_make_number(static_cast<double>(start + k * step)));
    return out;
}

// ---- functions over lists ------------------------------------------------------------------

namespace {

// Finds the list and the function (user function or builtin) among two
// arguments given in either order.
bool list_and_function(const qz_value* args, const qz_value** list, const qz_value** fn) {
    // The first round tries list then function, the second the swapped order. The results point
    // into args, so they are usable only while args is; on false they are not set.
    auto is_fn = [](const qz_value& v) { return v.is(QZ_FUNCTION) || v.is(QZ_BUILTIN); };
    for (int first = 0; first < 2; ++first) {
        const qz_value& a = args[first];
        const qz_value& b = args[1 - first];
        if (a.is_list() && is_fn(b)) {
            *list = &a;
            *fn = &b;
            return true;
        }
    }
    return false;
}

// Calls `fn` on each element; map keeps the results, filter the elements whose
// result is truthy. The first failing call ends it with that call's error.
qz_value apply_each(qz_interpreter* interp, const qz_value& list, const qz_value& fn, bool filter, qz_error& err) {
    qz_value out = qz_make_list();
    // Calls run against the global scope, or with no scope when there is no interpreter.
    qz_scope* scope = interp ? interp->globals.get() : nullptr;
    // The function may change the list, so its size is read again on every step.
    for (size_t i = 0; i < qz_list_size(list); ++i) {
        // A local of its own, so the element is still there for filter to keep even if the
        // function takes it out of the list. Elements the function appends are visited too. If it
        // removes the first of [1, 2, 3] during the first call, the next step reads index 1 and
        // gets 3, passing over 2.
        qz_value item = qz_list_get(list, i);
        qz_value result = qz_interpreter_call_function(interp, fn, &item, 1, scope, err);
        // The results gathered so far are dropped. The error has to be tested before result is
        // used.
        if (err.failed()) return {};
        if (!filter)
            qz_list_push(out, std::move(result));
        else if (qz_is_truthy(result))
            qz_list_push(out, std::move(item));
    }
    return out;
}

}  // namespace

qz_value qz_builtin_map(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    const qz_value* list = nullptr;
    const qz_value* fn = nullptr;
    if (!list_and_function(args, &list, &fn)) return qz_builtin_fail(err, MAP_USAGE);
    return apply_each(interp, *list, *fn, false, err);
}

qz_value qz_builtin_filter(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    const qz_value* list = nullptr;
    const qz_value* fn = nullptr;
    if (!list_and_function(args, &list, &fn)) return qz_builtin_fail(err, FILTER_USAGE);
    return apply_each(interp, *list, *fn, true, err);
}

namespace {

// True when some element's truthiness equals `wanted`.
bool any_element_is(const qz_value& list, bool wanted) {
    // Stops at the first match. An empty list has no match for either value of wanted, which
    // settles the empty cases of any and all below.
    size_t n = qz_list_size(list);
    for (size_t i = 0; i < n; ++i)
        if (qz_is_truthy(qz_list_get(list, i)) == wanted) return true;
    return false;
}

}  // namespace

qz_value qz_builtin_any(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!qz_arg_list(args, 0, err, ANY_USAGE)) return {};
    return qz_make_bool(any_element_is(args[0], true));
}

// All elements are truthy exactly when none is falsy, hence the search for false and the negation.
// An empty list therefore gives true, while any gives false for it.
qz_value qz_builtin_all(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!qz_arg_list(args, 0, err, ALL_USAGE)) return {};
    return qz_make_bool(!any_element_is(args[0], false));
}

// ---- sorting and reversing -------------------------------------------------------------------

namespace {

// Three-way comparison of numbers, ascending unless reversed. NaN, which the
// plain comparison would call equal to everything, goes last, so that the
// order stays consistent and the sort stays within the list.
int qz_cmp_num_val(double a, double b, bool reverse) {
    bool a_nan = std::isnan(a), b_nan = std::isnan(b);
    // Returns before the reversal below, so NaN stays last in both directions. If only a is NaN
    // the result is 1 and a goes after b; if both are, it is 0 and they count as equal.
    if (a_nan || b_nan) return static_cast<int>(a_nan) - static_cast<int>(b_nan);
    // Gives -1, 0 or 1: for 2 and 5 it is 0 - 1 = -1, and 1 when reversed.
    int c = (a > b) - (a < b);
    return reverse ? -c : c;
}

// Byte-wise comparison of whole texts, negated when reversed.
int qz_cmp_txt_val(const std::string& a, const std::string& b, bool reverse) {
    int c = a.compare(b);
    // compare may return any int, so it is cut down to its sign first; negating the lowest int
    // would overflow. The order is by byte value, which puts "Z" before "a".
    c = (c > 0) - (c < 0);
    return reverse ? -c : c;
}

// An empty list passes for every kind, which is why sort deals with that case before asking.
bool all_of_kind(const qz_value& list, qz_kind kind) {
    size_t n = qz_list_size(list);
    for (size_t i = 0; i < n; ++i)
        if (!qz_list_get(list, i).is(kind)) return false;
    return true;
}

}  // namespace

qz_value qz_builtin_sort(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_arg_list(args, 0, err, SORT_USAGE)) return {};
    if (argc == 2 && !qz_arg_kind(args, 1, QZ_BOOL, err, "sort() second argument must be a boolean (true/false)"))
        return {};
    // args[1] may be read only when two arguments were given; && keeps that order.
    bool reverse = argc == 2 && args[1].flag();
    const qz_value& list = args[0];
    size_t n = qz_list_size(list);
    // Still a new list, as for other input, so the caller never gets its own argument back.
    if (n == 0) return qz_make_list();
    // Elements must share one kind, because each comparator reads a number or a text without
    // checking. The scan for text runs only when the one for numbers fails, and a mixed list fails
    // both.
    bool numbers = all_of_kind(list, QZ_NUMBER);
    if (!numbers && !all_of_kind(list, QZ_TEXT))
        return qz_builtin_fail(err, "sort() needs a list of only numbers or only text");

    // Sorting works on this copy, so the script's list keeps its order and no change needs
    // reporting to the interpreter.
    std::vector<qz_value> items;
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) items.push_back(qz_list_get(list, i));
    if (numbers)
        std::sort(items.begin(), items.end(), [reverse](const qz_value& a, const qz_value& b) {
            // std::sort needs a strict order, so equal elements must give false: the test is < 0,
            // not <= 0.
            return qz_cmp_num_val(a.num(), b.num(), reverse) < 0;
        });
    else
        std::sort(items.begin(), items.end(), [reverse](const qz_value& a, const qz_value& b) {
            return qz_cmp_txt_val(a.text(), b.text(), reverse) < 0;
        });
    qz_value out = qz_make_list(n);
    // The vector is not used again, so its elements can be moved out.
    for (qz_value& item : items) qz_list_push(out, std::move(item));
    return out;
}

// Builds a new value and leaves the argument alone. Text is turned around byte by byte.
qz_value qz_builtin_reverse(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const qz_value& seq = args[0];
    if (seq.is_text()) return qz_make_text(std::string(seq.text().rbegin(), seq.text().rend()));
    if (!seq.is_list()) return qz_builtin_fail(err, REVERSE_USAGE);
    size_t n = qz_list_size(seq);
    qz_value out = qz_make_list(n);
    // Counts from n down to 1 and reads at i - 1, since an unsigned index could never drop below 0
    // to end the loop.
    for (size_t i = n; i > 0; --i) qz_list_push(out, qz_list_get(seq, i - 1));
    return out;
}

// Each row holds the script name, the function, the lowest and highest argument count and the
// usage text. Apart from slice, range and sort, the functions ignore the count they are given and
// index args directly, so a lower minimum here needs a matching check in the function. The row of
// nulls closes the table for readers that do not know its length, so new rows go above it.
const qz_builtin_def QZ_COLLECTION_BUILTINS[] = {
    {"len", qz_builtin_len, 1, 1, LEN_USAGE},
    {"num", qz_builtin_num, 1, 1, NUM_USAGE},
    {"str", qz_builtin_str, 1, 1, STR_USAGE},
    {"bool", qz_builtin_bool, 1, 1, BOOL_USAGE},
    {"type", qz_builtin_type, 1, 1, TYPE_USAGE},
    {"append", qz_builtin_append, 2, 2, APPEND_USAGE},
    {"insert", qz_builtin_insert, 3, 3, INSERT_USAGE},
    {"clear", qz_builtin_clear, 1, 1, CLEAR_USAGE},
    {"remove", qz_builtin_remove, 2, 2, REMOVE_USAGE},
    {"remove_item", qz_builtin_remove_item, 2, 2, REMOVE_ITEM_USAGE},
    {"index_of", qz_builtin_index_of, 2, 2, INDEX_OF_USAGE},
    {"contains", qz_builtin_contains, 2, 2, CONTAINS_USAGE},
    {"count", qz_builtin_count, 2, 2, COUNT_USAGE},
    {"keys", qz_builtin_keys, 1, 1, KEYS_USAGE},
    {"values", qz_builtin_values, 1, 1, VALUES_USAGE},
    {"items", qz_builtin_items, 1, 1, ITEMS_USAGE},
    {"slice", qz_builtin_slice, 3, 4, SLICE_USAGE},
    {"range", qz_builtin_range, 1, 3, RANGE_USAGE},
    {"map", qz_builtin_map, 2, 2, MAP_USAGE},
    {"filter", qz_builtin_filter, 2, 2, FILTER_USAGE},
    {"any", qz_builtin_any, 1, 1, ANY_USAGE},
    {"all", qz_builtin_all, 1, 1, ALL_USAGE},
    {"sort", qz_builtin_sort, 1, 2, SORT_USAGE},
    {"reverse", qz_builtin_reverse, 1, 1, REVERSE_USAGE},
    {nullptr, nullptr, 0, 0, nullptr},
};
