/*
 * Checks the numbers behind repetition, indexing and slicing before a result is built from them.
 * qz_repeat_text gets its size from qz_repeat_size, which consults one process-wide limit, so an
 * oversized request fails before it allocates. Indexes and slices both count negative positions
 * from the end, but an index out of range is refused while slice bounds are clamped.
 */
#include "core/sequence.hpp"

#include <cstdint>
#include <new>

#include "platform/os.hpp"

bool qz_repeat_count(double n, size_t* out, qz_error& err) {
    int32_t count = 0;
    if (!qz_to_int32(n, &count)) {
        qz_runtime_error(err, qz_int32_limit_message("Repetition count"));
        return false;
    }
    *out = count < 0 ? 0 : static_cast<size_t>(count);
    return true;
}

namespace {

// The most one repetition may ask for (0: no limit known): the machine's
// memory, since more could never be built, unless lowered.
unsigned long long& repeat_limit() {
    static unsigned long long limit = qz_os_physical_memory();
    return limit;
}

}  // namespace

void qz_limit_repetitions(unsigned long long bytes) {
    unsigned long long& limit = repeat_limit();
    // Zero is ignored, and a known limit can only go down; an unknown one (0) takes the first
    // nonzero value.
    if (bytes && (!limit || bytes < limit)) limit = bytes;
}

size_t qz_repeat_size(size_t unit_size, size_t count) {
    // Dividing keeps the test itself from overflowing, and the count check keeps it from dividing
    // by zero.
    if (count != 0 && unit_size > SIZE_MAX / count) throw std::bad_alloc();
    // Refused before asking for it.
    unsigned long long limit = repeat_limit();
    if (limit && unit_size * count > limit) throw std::bad_alloc();
    return unit_size * count;
}

std::string qz_repeat_text(const std::string& unit, size_t count) {
    std::string out;
    size_t total = qz_repeat_size(unit.size(), count);
    // Past max_size, reserve would throw std::length_error; this keeps the failure a
    // std::bad_alloc.
    if (total > out.max_size()) throw std::bad_alloc();
    out.reserve(total);
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

bool qz_normalize_index(double index, size_t size, size_t* out) {
    long long i = 0;
    if (!qz_to_position(index, &i)) return false;
    // With size 5, -1 becomes 4, while -6 becomes -1 and is refused below.
    if (i < 0) i += static_cast<long long>(size);
    if (i < 0 || i >= static_cast<long long>(size)) return false;
    *out = static_cast<size_t>(i);
    return true;
}

qz_value qz_slice_value(const qz_value& obj, const qz_slice_spec& spec) {
    long long n = obj.is_text() ? static_cast<long long>(obj.text().size()) : static_cast<long long>(qz_list_size(obj));
    long long step = spec.step, start, stop;
    if (step > 0) {
        auto clamp = [n](long long v) {
            if (v < 0) v += n;
            if (v < 0) v = 0;
            return v > n ? n : v;
        };
        start = spec.has_start ? clamp(spec.start) : 0;
        stop = spec.has_stop ? clamp(spec.stop) : n;
    } else {
        // For length 5 and step -1 without bounds, start is 4 and stop is -1, giving 4, 3, 2, 1,
        // 0. For length 0 both end at -1, so nothing is selected.
        auto clamp = [n](long long v, long long floor) {
            if (v < 0) v += n;
            if (v < floor) v = floor;
            return v >= n ? n - 1 : v;
        };
        start = spec.has_start ? clamp(spec.start, -1) : n - 1;
        stop = spec.has_stop ? clamp(spec.stop, -1) : -1;
    }
    if (obj.is_text()) {
        const std::string& s = obj.text();
        std::string out;
        for (long long i = start; step > 0 ? i < stop : i > stop; i += step) out += s[static_cast<size_t>(i)];
        return qz_make_text(std::move(out));
    }
    qz_value out = qz_make_list();
    for (long long i = start; step > 0 ? i < stop : i > stop; i += step)
        qz_list_push(out, qz_list_get(obj, static_cast<size_t>(i)));
    return out;
}
