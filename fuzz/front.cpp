// Fuzz target: lexing and parsing any bytes as a script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "front/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source(reinterpret_cast<const char*>(data), size);
    qz_node_list nodes;
    qz_compile_source("fuzz.qz", source, nodes);
    return 0;
}
