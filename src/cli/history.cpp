/*
 * Keeps the shell's statements in a text file and reads them back. Parsing and formatting are pure
 * string functions that mirror each other's escapes, and the file functions are built on them.
 * Appending is a full cycle under a lock: read the file, parse it, add the entry, trim, and write
 * everything back.
 */
#include "cli/history.hpp"

#include "platform/os.hpp"

bool qz_history_path(std::string* path) {
    std::string folder;
    if (!qz_os_user_state_dir(&folder)) return false;
#if defined(_WIN32)
    *path = folder + "\\history";
#else
    *path = folder + "/history";
#endif
    return true;
}

std::vector<std::string> qz_history_parse(const std::string& file_text) {
    std::vector<std::string> entries;
    std::string entry;
    for (size_t i = 0; i < file_text.size(); ++i) {
        char c = file_text[i];
        if (c == '\n') {
            // Empty lines give no entry. The string is cleared afterwards because its content
            // after a move is unspecified.
            if (!entry.empty()) entries.push_back(std::move(entry));
            entry.clear();
        } else if (c == '\\' && i + 1 < file_text.size() && (file_text[i + 1] == 'n' || file_text[i + 1] == '\\')) {
            // The pair is consumed together, so an escaped backslash followed by the letter n
            // stays a backslash and an n, not a line feed. A backslash before another character is
            // kept as it is.
            entry += file_text[++i] == 'n' ? '\n' : '\\';
        } else if (c != '\r') {
            // Carriage returns are dropped, so a file with CRLF line ends reads the same.
            entry += c;
        }
    }
    // Accepts a last line that has no line feed.
    if (!entry.empty()) entries.push_back(std::move(entry));
    return entries;
}

std::string qz_history_format(const std::vector<std::string>& entries) {
    std::string out;
    for (const std::string& entry : entries) {
        for (char c : entry) {
            // Both escapes are needed: without the one for backslashes, a typed "\n" would come
            // back as a real line feed.
            if (c == '\n')
                out += "\\n";
            else if (c == '\\')
                out += "\\\\";
            else
                out += c;
        }
        out += '\n';
    }
    return out;
}

std::vector<std::string> qz_history_load(const std::string& path) {
    std::string text;
    if (!qz_os_read_file(path, &text, nullptr)) return {};
    return qz_history_parse(text);
}

bool qz_history_append(const std::string& path, const std::string& entry) {
    size_t sep = path.find_last_of("/\\");
    // The folder is made before the lock is taken on a path inside it.
    if (sep != std::string::npos && !qz_os_make_dirs(path.substr(0, sep))) return false;
    // Shells take turns, so that none replaces the file with a merge that
    // misses what another has just saved.
    return qz_os_with_file_lock(path, [&] {
        std::string text;
        // A file that is there but cannot be read is kept rather than replaced by one entry.
        if (!qz_os_read_file(path, &text, nullptr) && qz_os_stat(path).exists) return false;
        // For a missing file the text is empty, so the new entry becomes the first.
        std::vector<std::string> entries = qz_history_parse(text);
        // Repeating the newest entry adds nothing; an older equal entry does not count.
        if (entries.empty() || entries.back() != entry) entries.push_back(entry);
        if (entries.size() > QZ_SHELL_HISTORY_LIMIT)
            entries.erase(entries.begin(), entries.end() - QZ_SHELL_HISTORY_LIMIT);
        return qz_os_write_file_atomically(path, qz_history_format(entries));
    });
}
