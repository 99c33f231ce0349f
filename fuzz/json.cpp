// Fuzz target: the JSON reader, and for what it accepts, the writer and a
// second read that must give an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qz_value value;
    qz_error err;
    if (!qz_json_parse(text, "fuzz.json", &value, err)) return 0;
    std::string written;
    qz_error write_err;
    if (!qz_json_stringify(value, 2, &written, write_err)) return 0;
    qz_value again;
    qz_error read_err;
    if (!qz_json_parse(written, "again.json", &again, read_err) || !qz_values_equal(value, again)) std::abort();
    return 0;
}
