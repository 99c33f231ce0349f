/*
 * Formats text and compares, trims and lists byte strings. Both variadic formatters go through
 * qz_vformat, which measures the output before writing it. The prefix and suffix tests check
 * lengths first, so their offsets cannot wrap below zero, and the byte-order-mark helpers build on
 * the prefix test. The list helpers search linearly by exact bytes.
 */
#include "core/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

std::string qz_vformat(const char* fmt, va_list ap) {
    // Measuring consumes a va_list, so it runs on a copy and leaves `ap` intact for the writing
    // pass.
    va_list measure;
    va_copy(measure, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    // A formatting error (negative) and empty output both give an empty string.
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    // The extra byte is for the terminator, which lands on the string's own.
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

std::string qz_format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = qz_vformat(fmt, ap);
    va_end(ap);
    return out;
}

std::string qz_format_cut(size_t bufsize, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = qz_vformat(fmt, ap);
    va_end(ap);
    // A bufsize of 8 keeps at most 7 bytes; 0 means no cut.
    if (bufsize > 0 && out.size() > bufsize - 1) out.resize(bufsize - 1);
    return out;
}

bool qz_starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool qz_ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool qz_equals_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter because tolower is undefined for negative values other than EOF, which a
    // signed char can hold.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void qz_drop_utf8_bom(std::string* text) {
    if (qz_starts_with(*text, "\xEF\xBB\xBF")) text->erase(0, 3);
}

const char* qz_utf16_bom_name(std::string_view text) {
    if (qz_starts_with(text, "\xFF\xFE")) return "UTF-16 LE";
    if (qz_starts_with(text, "\xFE\xFF")) return "UTF-16 BE";
    return nullptr;
}

bool qz_ends_with_ci(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && qz_equals_ci(text.substr(text.size() - suffix.size()), suffix);
}

bool qz_str_list_contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool qz_str_list_add_unique(std::vector<std::string>& list, std::string_view text) {
    if (qz_str_list_contains(list, text)) return false;
    list.emplace_back(text);
    return true;
}

bool qz_str_list_remove(std::vector<std::string>& list, std::string_view text) {
    auto it = std::find(list.begin(), list.end(), text);
    if (it == list.end()) return false;
    // Later entries shift down, so the order of the rest is kept.
    list.erase(it);
    return true;
}
