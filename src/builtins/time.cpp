// Time, tracking and argument builtins: sleep, time, show_tracks, prev, argv, pygame.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/args.hpp"
#include "interp/interpreter.hpp"
#include "platform/os.hpp"
#include "runtime/state.hpp"
#include "runtime/terminal.hpp"

namespace {

constexpr const char* SLEEP_USAGE = "sleep(seconds) takes a non-negative number";
constexpr const char* TIME_USAGE = "time() takes no arguments";
constexpr const char* SHOW_TRACKS_USAGE = "show_tracks() takes no arguments";
constexpr const char* PREV_MESSAGE = "prev() expects a variable name, for example prev(score)";
constexpr const char* ARGV_USAGE = "argv() takes no arguments";
constexpr const char* PYGAME_USAGE = "pygame() takes no arguments";

// The longest sleep: what a 32-bit count of milliseconds holds (about 24.8 days).
constexpr double QZ_SLEEP_MAX_MS = 2147483647.0;

}  // namespace

qz_value qz_builtin_sleep(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    double seconds = 0;
    if (!qz_arg_number(args, 0, &seconds, err, SLEEP_USAGE)) return {};
    // NaN is no duration at all, so it is refused like a negative one.
    if (!(seconds >= 0)) return qz_builtin_fail(err, SLEEP_USAGE);
    // The cap is applied before the conversion to an integer, so a huge or infinite duration
    // becomes the longest sleep instead of overflowing. 1.5 gives 1500 ms, while 0.0005 gives 0.5,
    // which truncates to 0 and skips the sleep.
    double ms = std::trunc(std::fmin(seconds * 1000.0, QZ_SLEEP_MAX_MS));
    if (ms > 0) qz_os_sleep_ms(static_cast<long long>(ms));
    // Checked even when nothing was slept, so a loop around sleep(0) can still be interrupted. The
    // call then fails through err.
    if (qz_take_interrupt(err)) return {};
    return qz_make_number(0);
}

qz_value qz_builtin_time(qz_interpreter*, const qz_value*, size_t, qz_error&) {
    return qz_make_number(static_cast<double>(qz_os_time_seconds()));
}

qz_value qz_builtin_show_tracks(qz_interpreter* interp, const qz_value*, size_t, qz_error&) {
    // Without an interpreter there is nothing to ask, so a fixed sentence stands in. The same text
    // is both written and returned.
    std::string summary = interp ? qz_interpreter_tracks_summary(interp) : std::string("No tracked events.");
    qz_write_terminal(summary, false);
    return qz_make_text(std::move(summary));
}

// The interpreter answers prev(name) itself; this runs only for other uses.
qz_value qz_builtin_previous(qz_interpreter*, const qz_value*, size_t, qz_error& err) {
    // Fails on each call, whatever the arguments are.
    return qz_builtin_fail(err, PREV_MESSAGE);
}

qz_value qz_builtin_argv(qz_interpreter* interp, const qz_value*, size_t, qz_error&) {
    const std::vector<std::string>* source = &qz_state_global().script_args;
    // The interpreter's own list wins unless it is empty; then the process-wide list is used, the
    // only one set when the shell loop or a project of several operands starts.
    if (interp && !interp->script_args.empty()) source = &interp->script_args;
    qz_value out = qz_make_list(source->size());
    // Builds a new list on each call, so a script that changes the result does not alter the
    // stored arguments.
    for (const std::string& arg : *source) qz_list_push(out, qz_make_text(arg));
    return out;
}

qz_value qz_builtin_pygame(qz_interpreter*, const qz_value*, size_t, qz_error& err) {
    return qz_builtin_fail(err, "Pygame is a Python extension and is not available in the native C runtime");
}

// prev admits any number of arguments so that each wrong use reaches its own message rather than a
// count error. args is a second name for argv, and the row of nulls ends the table.
const qz_builtin_def QZ_TIME_BUILTINS[] = {
    {"sleep", qz_builtin_sleep, 1, 1, SLEEP_USAGE},
    {"time", qz_builtin_time, 0, 0, TIME_USAGE},
    {"show_tracks", qz_builtin_show_tracks, 0, 0, SHOW_TRACKS_USAGE},
    {"prev", qz_builtin_previous, 0, QZ_ANY_COUNT, PREV_MESSAGE},
    {"argv", qz_builtin_argv, 0, 0, ARGV_USAGE},
    {"args", qz_builtin_argv, 0, 0, ARGV_USAGE},
    {"pygame", qz_builtin_pygame, 0, 0, PYGAME_USAGE},
    {nullptr, nullptr, 0, 0, nullptr},
};
