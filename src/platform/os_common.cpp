// Parts of the operating-system interface that stdio serves alike everywhere.
#include <cerrno>

#include "platform/os.hpp"

bool qz_os_read_file(const std::string& path, std::string* out, std::string* error_text) {
    std::FILE* f = qz_os_fopen(path, "rb");
    if (!f) {
        if (error_text) *error_text = qz_os_error_text(errno);
        return false;
    }
    std::string data;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) data.append(block, n);
    bool failed = std::ferror(f) != 0;
    int saved = errno;
    std::fclose(f);
    if (failed) {
        if (error_text) *error_text = qz_os_error_text(saved);
        return false;
    }
    *out = std::move(data);
    return true;
}

#ifndef __EMSCRIPTEN__
bool qz_os_read_stdin_line(std::string* line) {
    char buf[4096];
    if (!std::fgets(buf, sizeof buf, stdin)) return false;
    *line = buf;
    return true;
}
#endif
