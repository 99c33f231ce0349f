// Parts of the operating-system interface that stdio serves alike everywhere.
#include <sys/stat.h>

#include <cerrno>

#include "platform/os.hpp"

std::atomic<bool> g_qz_interrupted{false};

bool qz_read_stream_line(std::FILE* stream, std::string* line, size_t max_bytes) {
    line->clear();
    int c;
    // Byte by byte, so that a NUL byte in the input is kept like any other.
    while (line->size() < max_bytes && (c = std::getc(stream)) != EOF) {
        // The size is tested before the next byte is taken, so none is lost at the limit: with
        // max_bytes 4, "abcdef\n" gives "abcd", and the next call gives "ef\n".
        line->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line->empty();
}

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
    // Kept before fclose, which may overwrite errno.
    int saved = errno;
    std::fclose(f);
    if (failed) {
        if (error_text) *error_text = qz_os_error_text(saved);
        return false;
    }
    *out = std::move(data);
    return true;
}

bool qz_os_make_dirs(const std::string& path) {
    if (path.empty() || qz_os_stat(path).is_dir) return true;
    size_t sep = path.find_last_of("/\\");
    // Parents come first: for "a/b/c" the calls create "a", then "a/b", then the whole path. The
    // test sep > 0 ends the recursion at a leading slash, where the parent would be an empty text.
    if (sep != std::string::npos && sep > 0 && !qz_os_make_dirs(path.substr(0, sep))) return false;
    // A null error text means the caller learns of a failure through the result alone.
    return qz_os_mkdir(path, nullptr);
}

long long qz_os_stream_size(std::FILE* stream) {
#ifdef _WIN32
    struct _stati64 st;
    if (_fstati64(_fileno(stream), &st) != 0) return -1;
#else
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) return -1;
#endif
    return static_cast<long long>(st.st_size);
}
