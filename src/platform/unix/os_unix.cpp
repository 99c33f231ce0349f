// The parts of the operating-system interface that Linux and the web page's
// Emscripten runtime serve alike: files and folders through POSIX calls,
// clocks, the environment, and streams with no console of their own.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os.hpp"
#include "platform/paths.hpp"

std::vector<std::string> qz_os_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void qz_os_console_begin() {}

void qz_os_console_restore() {}

bool qz_os_write(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// A variable that is set but empty still gives true. Passing a null value asks merely whether it
// exists.
bool qz_os_getenv(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    if (value) *value = v;
    return true;
}

void qz_os_enable_console_escapes() {}

bool qz_os_show_console(bool) { return false; }

qz_file_status qz_os_stat(const std::string& path) {
    qz_file_status st;
    struct stat sb;
    // stat follows symbolic links, so a link whose target is gone is reported like a missing file,
    // with the defaults of st.
    if (::stat(path.c_str(), &sb) != 0) return st;
    st.exists = true;
    st.is_dir = S_ISDIR(sb.st_mode);
    st.size = static_cast<long long>(sb.st_size);
    st.mtime = static_cast<long long>(sb.st_mtime);
    return st;
}

bool qz_os_getcwd(std::string* out) {
    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size())) return false;
    // Cuts the buffer at the terminating NUL; otherwise the text would keep its full 4096 bytes.
    buf.resize(std::strlen(buf.c_str()));
    *out = buf;
    return true;
}

std::string qz_os_abspath(const std::string& path) {
    if (path.empty()) return path;
    if (path[0] == '/') return qz_normalize_path(path);
    std::string cwd;
    // Without a known current folder, the path comes back unchanged and still relative.
    if (!qz_os_getcwd(&cwd)) return path;
    return qz_normalize_path(cwd + "/" + path);
}

bool qz_os_list_dir(const std::string& path, std::vector<std::string>* names) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    // Cleared after the folder has opened, so a failure leaves the caller's list alone. The names
    // arrive in the order the system gives, unsorted.
    names->clear();
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names->emplace_back(e->d_name);
    }
    ::closedir(dir);
    return true;
}

bool qz_os_mkdir(const std::string& path, std::string* error_text) {
    // Finding the name taken counts as success, so two processes creating the same folder do not
    // trip each other.
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
    if (error_text) *error_text = qz_os_error_text(errno);
    return false;
}

bool qz_os_remove_file(const std::string& path, std::string* error_text) {
    if (::unlink(path.c_str()) == 0) return true;
    if (error_text) *error_text = qz_os_error_text(errno);
    return false;
}

std::FILE* qz_os_fopen(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool qz_os_stream_set_appending(std::FILE* stream, bool appending) {
    // Text still in the buffer belongs to the old mode and must be written before the flag
    // changes.
    if (std::fflush(stream) != 0) return false;
    int fd = fileno(stream);
    int flags = fcntl(fd, F_GETFL);
    // The other status flags are read first and carried over, since F_SETFL replaces the whole
    // set.
    if (flags < 0 || fcntl(fd, F_SETFL, appending ? flags | O_APPEND : flags & ~O_APPEND) != 0) return false;
    if (appending) return true;
    // Appends went past the stream (qz_os_stream_append): it takes up where
    // the descriptor stands, at the end of the last of them.
    off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && fseeko(stream, at, SEEK_SET) == 0;
}

namespace {

// Writes all of the parts, going on where a write stopped short; false with errno set.
bool write_all(int fd, iovec* parts, size_t count) {
    // The entries of parts are used up as the writing proceeds, so the caller cannot reuse them.
    // Empty ones are skipped, which also keeps a write of nothing from looking like a failure.
    for (size_t first = 0;;) {
        while (first < count && parts[first].iov_len == 0) ++first;
        if (first == count) return true;
        ssize_t wrote = writev(fd, parts + first, static_cast<int>(count - first));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the caller to report.
            if (wrote == 0) errno = EIO;
            return false;
        }
        // Takes the written bytes off the front. With parts of 5 and 10 bytes and 8 written, the
        // first is used up and the second moves on by 3, leaving 7; the break keeps first on it
        // for the next round.
        for (auto left = static_cast<size_t>(wrote); left > 0; ++first) {
            size_t taken = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
            parts[first].iov_len -= taken;
            left -= taken;
            if (parts[first].iov_len > 0) break;
        }
    }
}

}  // namespace

// Goes to the descriptor past the stream's buffer, so buffered text has to be flushed beforehand,
// as qz_os_stream_set_appending does.
bool qz_os_stream_append(std::FILE* stream, std::initializer_list<std::string_view> pieces) {
    constexpr size_t MOST = 4;
    iovec parts[MOST];
    size_t count = 0, total = 0;
    for (std::string_view piece : pieces) {
        // Too many pieces are refused before anything is written, so no partial line results.
        if (count == MOST) {
            errno = EINVAL;
            return false;
        }
        // The const_cast satisfies the type of iov_base; writev does not change the bytes.
        parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
        total += piece.size();
    }
    // A short line is joined first: the system writes one buffer faster than pieces.
    char joined[512];
    if (total <= sizeof joined) {
        size_t at = 0;
        for (std::string_view piece : pieces) {
            // An empty view may hold a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (piece.empty()) continue;
            std::memcpy(joined + at, piece.data(), piece.size());
            at += piece.size();
        }
        parts[0] = {joined, total};
        count = 1;
    }
    return write_all(fileno(stream), parts, count);
}

// Returning a string copies the text out of storage that a later strerror call may overwrite.
std::string qz_os_error_text(int errnum) { return std::strerror(errnum); }

// Follows the system clock, which can be set back, so durations belong to qz_os_monotonic_seconds.
double qz_os_wall_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

long long qz_os_time_seconds() { return static_cast<long long>(std::time(nullptr)); }

std::string qz_os_local_timestamp() {
    std::time_t now = std::time(nullptr);
    struct tm tmv;
    // The result goes into a local struct rather than the static one localtime shares between
    // callers.
    localtime_r(&now, &tmv);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return buf;
}

bool qz_os_remove_tree(const std::string& path) {
    std::vector<std::string> names;
    // The names are collected in full before the first removal, so deleting does not disturb a
    // folder still being read.
    if (qz_os_list_dir(path, &names)) {
        for (const auto& name : names) {
            std::string child = path + "/" + name;
            struct stat sb;
            // lstat does not follow links: a link to a folder is unlinked itself, and the folder
            // it leads to keeps its contents.
            if (::lstat(child.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode))
                qz_os_remove_tree(child);
            else
                ::unlink(child.c_str());
        }
    }
    // Failures further down are not checked where they happen. They show here, because a folder
    // that still holds something cannot be removed.
    return ::rmdir(path.c_str()) == 0;
}
