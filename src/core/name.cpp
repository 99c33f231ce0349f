/*
 * Keeps one table from text to name record, so that equal texts yield the same pointer. The spaced
 * form swaps its underscores first and then goes through the same table, while the reverse
 * conversion only builds a string.
 */
#include "core/name.hpp"

#include <memory>
#include <unordered_map>

namespace {

struct name_table {
    // Keys view the text owned by the record they map to.
    std::unordered_map<std::string_view, std::unique_ptr<qz_name_rec>> by_text;
};

name_table& table() {
    static name_table* t = new name_table;  // never destroyed: names outlive every value
    return *t;
}

}  // namespace

qz_name qz_intern(std::string_view text) {
    name_table& t = table();
    auto it = t.by_text.find(text);
    if (it != t.by_text.end()) return it->second.get();
    auto rec = std::make_unique<qz_name_rec>();
    rec->text.assign(text);
    rec->hash = std::hash<std::string_view>{}(rec->text);
    qz_name result = rec.get();
    // The view must point into the record's own text, since the caller's may be short-lived.
    // Moving the owning pointer leaves the record where it is.
    std::string_view key(rec->text);
    t.by_text.emplace(key, std::move(rec));
    return result;
}

qz_name qz_intern_spaced(std::string_view text) {
    if (text.find('_') == std::string_view::npos) return qz_intern(text);
    std::string spaced(text);
    for (char& c : spaced)
        if (c == '_') c = ' ';
    return qz_intern(spaced);
}

std::string qz_underscored(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == ' ') c = '_';
    return out;
}
