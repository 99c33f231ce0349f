/*
 * Splits, joins and normalizes path texts. The normalizer separates at "/" alone, while the base
 * name and folder functions also cut at a backslash. Joining asks qz_path_is_absolute before it
 * combines anything, so an absolute right side drops the folder.
 */
#include "platform/paths.hpp"

#include <cctype>
#include <vector>

std::string qz_normalize_path(const std::string& path) {
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // With nothing left to remove, ".." stays at the root: "/a/../../b" becomes "/b".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

bool qz_path_is_absolute(std::string_view path) {
    if (!path.empty() && path[0] == '/') return true;
    // The cast matters because isalpha is undefined for negative char values.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string_view qz_basename(std::string_view path) {
    size_t sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string qz_dirname(std::string_view path) {
    size_t sep = path.find_last_of("/\\");
    if (sep == std::string_view::npos) return ".";
    // The separator is kept at first so that "/a" yields "/"; for "a//b" the loop then trims "a//"
    // to "a".
    std::string_view dir = path.substr(0, sep + 1);
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
    return std::string(dir);
}

std::string qz_join_path(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    if (qz_path_is_absolute(name)) return std::string(name);
    std::string out(folder);
    if (out.back() != '/' && out.back() != '\\') out += '/';
    out += name;
    return out;
}
