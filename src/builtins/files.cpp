// File and folder builtins: open_file ... write_json. Every path a script passes
// is made absolute first, and that absolute path is what messages show and what
// file events report.
#include "builtins/files.hpp"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/registry.hpp"
#include "core/text.hpp"
#include "interp/interpreter.hpp"
#include "json/json.hpp"
#include "platform/os.hpp"

namespace {

constexpr const char* OPEN_FILE_USAGE =
    "open_file(path, mode) expects a path and optional \"r\", \"w\", \"a\", \"r+\", \"w+\", or \"a+\"";
constexpr const char* OPEN_MODE_KIND_MESSAGE = "open_file mode must be text";
constexpr const char* OPEN_MODE_VALUE_MESSAGE = "open_file mode must be \"r\", \"w\", \"a\", \"r+\", \"w+\", or \"a+\"";
constexpr const char* CLOSE_FILE_USAGE = "close_file(file) expects a file";
constexpr const char* READ_TEXT_USAGE = "read_text(file_or_path) takes 1 argument";
constexpr const char* READ_LINE_USAGE = "read_line(file) expects an open file";
constexpr const char* READ_LINES_USAGE = "read_lines(file_or_path) takes 1 argument";
constexpr const char* WRITE_TEXT_USAGE = "write_text(file_or_path, text) takes a path or file and text";
constexpr const char* APPEND_LINE_USAGE = "append_line(file_or_path, text) takes a path or file and text";
constexpr const char* FILE_EXISTS_USAGE = "file_exists(path) takes 1 argument";
constexpr const char* IS_DIR_USAGE = "is_dir(path) takes 1 argument";
constexpr const char* LIST_DIR_USAGE = "list_dir([path]) takes 0 or 1 argument";
constexpr const char* MKDIR_USAGE = "mkdir(path) takes 1 argument";
constexpr const char* DELETE_FILE_USAGE = "delete_file(path) takes 1 argument";
constexpr const char* READ_JSON_USAGE = "read_json(path) takes 1 argument";
constexpr const char* WRITE_JSON_USAGE = "write_json(path, value) takes 2 arguments";
constexpr const char* PATH_KIND_MESSAGE = "File path must be text";

// Messages that hold a path are cut to what a buffer of this size holds.
constexpr int JSON_INDENT = 2;

const char* const OPEN_MODES[] = {"r", "w", "a", "r+", "w+", "a+"};

// Fails with "<action> '<path>'".
qz_value fail_on_path(qz_error& err, const char* action, const std::string& path) {
    return qz_builtin_fail(err, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "%s '%s'", action, path.c_str()));
}

// Fails with "<action> '<path>': <reason>".
qz_value fail_on_path(qz_error& err, const char* action, const std::string& path, const std::string& reason) {
    return qz_builtin_fail(err,
                           qz_format_cut(QZ_LONG_MESSAGE_SIZE, "%s '%s': %s", action, path.c_str(), reason.c_str()));
}

// The script's path argument made absolute; false (err filled) when it is not text.
bool path_arg(const qz_value* args, size_t i, std::string* out, qz_error& err) {
    const std::string* path = nullptr;
    if (!qz_arg_text(args, i, &path, err, PATH_KIND_MESSAGE)) return false;
    *out = qz_os_abspath(*path);
    return true;
}

// ---- streams and whole files ----------------------------------------------------

// The rest of the stream from its position; false with errno set on a read error.
bool read_stream_rest(std::FILE* stream, std::string* out) {
    std::clearerr(stream);
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, stream)) > 0) out->append(block, n);
    return !std::ferror(stream);
}

// Everything a read of `target` gives: the stream's rest, or every byte of the file.
bool read_target(const qz_file_target& target, std::string* out, qz_error& err) {
    std::string reason;
    bool ok = true;
    if (target.is_handle()) {
        errno = 0;
        ok = read_stream_rest(target.stream(), out);
        if (!ok) reason = qz_os_error_text(errno);
    } else {
        ok = qz_os_read_file(target.path(), out, &reason);
    }
    if (!ok) {
        fail_on_path(err, "Could not read", target.path(), reason);
        return false;
    }
    return true;
}

// Writes the pieces through an open stream at `whence` (SEEK_END, SEEK_CUR,
// or -1 for where it stands) and flushes them together; false with errno set
// on failure. Repositioning is what makes a write after a read legal on an
// update stream.
bool write_stream(std::FILE* stream, std::initializer_list<std::string_view> pieces, int whence) {
    std::clearerr(stream);
    errno = 0;
    if (whence >= 0) std::fseek(stream, 0, whence);
    bool all = true;
    for (std::string_view piece : pieces)
        all = all && std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
    bool flushed = std::fflush(stream) == 0;
    return all && flushed;
}

// A line as append_line writes it: the text without its trailing line feeds
// and carriage returns, then one line feed.
struct line_to_append {
    std::string_view body;
    explicit line_to_append(std::string_view text) : body(text) {
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    }
    std::string joined() const { return std::string(body) + '\n'; }
};

// Appends a line through a handle: at the end of the file, whatever else wrote
// to it meanwhile. In append mode every write lands there. A handle that only
// writes is switched to do the same, one system call a line. Where the system
// cannot switch it, the handle skips moving to the end while the file's size is
// still where its last line ended. False with errno set on failure.
bool append_through_handle(qz_file_rec* file, const line_to_append& line) {
    if (file->mode == "w" && !file->appending) file->appending = qz_os_stream_set_appending(file->stream, true);
    if (file->mode == "a" || file->appending) return qz_os_stream_append(file->stream, {line.body, "\n"});
    bool write_only = file->mode == "w";
    long long size = write_only ? qz_os_stream_size(file->stream) : -1;
    bool at_end = size >= 0 && size == file->appended_end;
    bool ok = write_stream(file->stream, {line.body, "\n"}, at_end ? -1 : SEEK_END);
    file->appended_end = ok && size >= 0 ? size + static_cast<long long>(line.body.size() + 1) : -1;
    return ok;
}

// Writes text where a handle stands, which after appending lines is where the
// last one ended. False with errno set on failure.
bool write_through_handle(qz_file_rec* file, std::string_view text) {
    file->appended_end = -1;  // the stream moves
    if (file->appending) {
        file->appending = false;
        if (!qz_os_stream_set_appending(file->stream, false)) return false;
    }
    return write_stream(file->stream, {text}, SEEK_CUR);
}

enum class write_outcome { ok, open_failed, short_write, close_failed };

// Writes `data` into the file opened with `mode`; on failure *errnum holds the
// system's error number. Closing is checked too: that is where buffered bytes
// meet a full disk.
write_outcome write_file(const std::string& path, const char* mode, std::string_view data, int* errnum) {
    errno = 0;
    std::FILE* stream = qz_os_fopen(path, mode);
    if (!stream) {
        *errnum = errno;
        return write_outcome::open_failed;
    }
    if (std::fwrite(data.data(), 1, data.size(), stream) != data.size()) {
        *errnum = errno;
        std::fclose(stream);
        return write_outcome::short_write;
    }
    if (std::fclose(stream) != 0) {
        *errnum = errno;
        return write_outcome::close_failed;
    }
    return write_outcome::ok;
}

// Splits at line feeds, carriage return + line feed pairs and lone carriage
// returns; a line end at the very end gives no extra empty line.
qz_value split_lines(std::string_view text) {
    qz_value lines = qz_make_list();
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        qz_list_push(lines, qz_make_text(text.substr(start, i - start)));
        i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    if (start < text.size()) qz_list_push(lines, qz_make_text(text.substr(start)));
    return lines;
}

// Creates one folder of a nested path; an existing folder counts as created.
bool make_folder(const std::string& path, std::string* reason) {
    return qz_os_mkdir(path, reason) || qz_os_stat(path).is_dir;
}

// The working folder in absolute form; "." when it cannot be read.
std::string working_folder() {
    std::string cwd;
    return qz_os_getcwd(&cwd) ? qz_os_abspath(cwd) : std::string(".");
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool qz_file_handle_or_path(const qz_value& v, qz_file_purpose purpose, qz_file_target* out, qz_error& err) {
    if (v.is(QZ_FILE)) {
        const qz_file_rec* file = v.file();
        if (file->closed || !file->stream) {
            qz_runtime_error(err, "File is already closed");
            return false;
        }
        const std::string& mode = file->mode;
        bool allowed = purpose == QZ_FILE_FOR_READ ? mode.find_first_of("r+") != std::string::npos
                                                   : mode.find_first_of("wa+") != std::string::npos;
        if (!allowed) {
            qz_runtime_error(err, purpose == QZ_FILE_FOR_READ ? "File is not open for reading"
                                                              : "File is not open for writing");
            return false;
        }
        out->file = v.file();
        return true;
    }
    if (!v.is_text()) {
        qz_runtime_error(err, PATH_KIND_MESSAGE);
        return false;
    }
    out->file = nullptr;
    out->named_path = qz_os_abspath(v.text());
    return true;
}

// ---- handles ------------------------------------------------------------------------

qz_value qz_builtin_open_file(qz_interpreter* interp, const qz_value* args, size_t argc, qz_error& err) {
    const std::string* path = nullptr;
    if (!qz_arg_text(args, 0, &path, err, OPEN_FILE_USAGE)) return {};
    std::string mode = "r";
    if (argc == 2) {
        if (!args[1].is_text()) return qz_builtin_fail(err, OPEN_MODE_KIND_MESSAGE);
        mode = args[1].text();
        auto known = [&](const char* m) { return mode == m; };
        if (!std::any_of(std::begin(OPEN_MODES), std::end(OPEN_MODES), known))
            return qz_builtin_fail(err, OPEN_MODE_VALUE_MESSAGE);
    }
    std::string absolute = qz_os_abspath(*path);
    errno = 0;
    std::FILE* stream = qz_os_fopen(absolute, mode.c_str());
    if (!stream) return fail_on_path(err, "Could not open", absolute, qz_os_error_text(errno));
    qz_value file = qz_make_file(absolute, mode, stream);
    qz_interpreter_register_open_file(interp, file);
    qz_interpreter_record_file_event(interp, absolute, "opened");
    return file;
}

qz_value qz_builtin_close_file(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    if (!args[0].is(QZ_FILE)) return qz_builtin_fail(err, CLOSE_FILE_USAGE);
    qz_file_rec* file = args[0].file();
    qz_file_close(file);
    qz_interpreter_unregister_open_file(interp, args[0]);
    qz_interpreter_record_file_event(interp, file->path, "closed");
    return qz_make_number(1);
}

// ---- reading ------------------------------------------------------------------------

qz_value qz_builtin_read_text(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    qz_file_target target;
    std::string content;
    if (!qz_file_handle_or_path(args[0], QZ_FILE_FOR_READ, &target, err)) return {};
    if (!read_target(target, &content, err)) return {};
    qz_interpreter_record_file_event(interp, target.path(), "read");
    return qz_make_text(std::move(content));
}

qz_value qz_builtin_read_line(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    if (!args[0].is(QZ_FILE)) return qz_builtin_fail(err, READ_LINE_USAGE);
    qz_file_target target;
    if (!qz_file_handle_or_path(args[0], QZ_FILE_FOR_READ, &target, err)) return {};
    std::FILE* stream = target.stream();
    std::clearerr(stream);
    errno = 0;
    std::string line;
    int c;
    while ((c = std::getc(stream)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    if (std::ferror(stream))
        return fail_on_path(err, "Could not read line from", target.path(), qz_os_error_text(errno));
    qz_interpreter_record_file_event(interp, target.path(), "read");
    return qz_make_text(std::move(line));
}

qz_value qz_builtin_read_lines(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    qz_file_target target;
    std::string content;
    if (!qz_file_handle_or_path(args[0], QZ_FILE_FOR_READ, &target, err)) return {};
    if (!read_target(target, &content, err)) return {};
    qz_interpreter_record_file_event(interp, target.path(), "read");
    return split_lines(content);
}

// ---- writing ------------------------------------------------------------------------

qz_value qz_builtin_write_text(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    const std::string* text = nullptr;
    if (!qz_arg_text(args, 1, &text, err, WRITE_TEXT_USAGE)) return {};
    qz_file_target target;
    if (!qz_file_handle_or_path(args[0], QZ_FILE_FOR_WRITE, &target, err)) return {};
    if (target.is_handle()) {
        if (!write_through_handle(target.file, *text))
            return fail_on_path(err, "Could not write", target.path(), qz_os_error_text(errno));
    } else {
        int errnum = 0;
        write_outcome outcome = write_file(target.path(), "wb", *text, &errnum);
        if (outcome == write_outcome::short_write) return fail_on_path(err, "Could not write", target.path());
        if (outcome != write_outcome::ok)
            return fail_on_path(err, "Could not write", target.path(), qz_os_error_text(errnum));
    }
    qz_interpreter_record_file_event(interp, target.path(), "written");
    return qz_make_number(1);
}

qz_value qz_builtin_append_line(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    const std::string* text = nullptr;
    if (!qz_arg_text(args, 1, &text, err, APPEND_LINE_USAGE)) return {};
    qz_file_target target;
    if (!qz_file_handle_or_path(args[0], QZ_FILE_FOR_WRITE, &target, err)) return {};
    line_to_append line(*text);
    // Failures are reported for handles too: a lost line must not pass as written.
    bool ok = true;
    int errnum = 0;
    if (target.is_handle()) {
        ok = append_through_handle(target.file, line);
        errnum = errno;
    } else {
        ok = write_file(target.path(), "ab", line.joined(), &errnum) == write_outcome::ok;
    }
    if (!ok) return fail_on_path(err, "Could not append to", target.path(), qz_os_error_text(errnum));
    qz_interpreter_record_file_event(interp, target.path(), "appended to");
    return qz_make_number(1);
}

// ---- tests and folders -----------------------------------------------------------------

qz_value qz_builtin_file_exists(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    std::string path;
    if (!path_arg(args, 0, &path, err)) return {};
    return qz_make_bool(qz_os_stat(path).exists);
}

qz_value qz_builtin_is_dir(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    std::string path;
    if (!path_arg(args, 0, &path, err)) return {};
    return qz_make_bool(qz_os_stat(path).is_dir);
}

qz_value qz_builtin_list_dir(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    std::string path;
    if (argc == 1 && !args[0].is_none()) {
        if (!path_arg(args, 0, &path, err)) return {};
    } else {
        path = working_folder();
    }
    std::vector<std::string> names;
    if (!qz_os_list_dir(path, &names)) return fail_on_path(err, "Could not list directory", path);
    std::sort(names.begin(), names.end());
    qz_value list = qz_make_list(names.size());
    for (std::string& name : names) qz_list_push(list, qz_make_text(std::move(name)));
    return list;
}

// Creates the folder and every missing folder above it.
qz_value qz_builtin_mkdir(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    std::string path;
    if (!path_arg(args, 0, &path, err)) return {};
    while (path.size() > 1 && is_separator(path.back())) path.pop_back();
    std::string reason;
    for (size_t i = 1; i < path.size(); ++i)
        if (is_separator(path[i]) && !make_folder(path.substr(0, i), &reason))
            return fail_on_path(err, "Could not create directory", path, reason);
    if (!make_folder(path, &reason)) return fail_on_path(err, "Could not create directory", path, reason);
    // A file of that name makes the creation report "already exists".
    if (!qz_os_stat(path).is_dir)
        return fail_on_path(err, "Could not create directory", path, qz_os_error_text(EEXIST));
    return qz_make_bool(true);
}

qz_value qz_builtin_delete_file(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    std::string path;
    if (!path_arg(args, 0, &path, err)) return {};
    qz_file_status status = qz_os_stat(path);
    if (!status.exists || status.is_dir) return qz_make_bool(false);
    std::string reason;
    if (!qz_os_remove_file(path, &reason)) return fail_on_path(err, "Could not delete", path, reason);
    return qz_make_bool(true);
}

// ---- JSON files -------------------------------------------------------------------------

qz_value qz_builtin_read_json(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    std::string path;
    if (!path_arg(args, 0, &path, err)) return {};
    std::string text, reason;
    if (!qz_os_read_file(path, &text, &reason)) return fail_on_path(err, "Could not read JSON file", path, reason);
    qz_drop_utf8_bom(&text);
    qz_value value;
    if (!qz_json_parse(text, path, &value, err)) return {};
    qz_interpreter_record_file_event(interp, path, "read");
    return value;
}

qz_value qz_builtin_write_json(qz_interpreter* interp, const qz_value* args, size_t, qz_error& err) {
    std::string path;
    if (!path_arg(args, 0, &path, err)) return {};
    // The whole text exists before the file is opened, so a value the writer
    // refuses leaves the file untouched.
    std::string json;
    if (!qz_json_stringify(args[1], JSON_INDENT, &json, err)) return {};
    json += '\n';
    int errnum = 0;
    if (write_file(path, "wb", json, &errnum) != write_outcome::ok)
        return fail_on_path(err, "Could not write JSON file", path, qz_os_error_text(errnum));
    qz_interpreter_record_file_event(interp, path, "written");
    return qz_make_number(1);
}

// The dialogs (pick_file, pick_files, pick_folder, save_file_dialog) come with
// the GUI builtins.
const qz_builtin_def QZ_FILE_BUILTINS[] = {
    {"open_file", qz_builtin_open_file, 1, 2, OPEN_FILE_USAGE},
    {"close_file", qz_builtin_close_file, 1, 1, CLOSE_FILE_USAGE},
    {"read_text", qz_builtin_read_text, 1, 1, READ_TEXT_USAGE},
    {"read_line", qz_builtin_read_line, 1, 1, READ_LINE_USAGE},
    {"read_lines", qz_builtin_read_lines, 1, 1, READ_LINES_USAGE},
    {"write_text", qz_builtin_write_text, 2, 2, WRITE_TEXT_USAGE},
    {"append_line", qz_builtin_append_line, 2, 2, APPEND_LINE_USAGE},
    {"file_exists", qz_builtin_file_exists, 1, 1, FILE_EXISTS_USAGE},
    {"is_dir", qz_builtin_is_dir, 1, 1, IS_DIR_USAGE},
    {"list_dir", qz_builtin_list_dir, 0, 1, LIST_DIR_USAGE},
    {"mkdir", qz_builtin_mkdir, 1, 1, MKDIR_USAGE},
    {"delete_file", qz_builtin_delete_file, 1, 1, DELETE_FILE_USAGE},
    {"read_json", qz_builtin_read_json, 1, 1, READ_JSON_USAGE},
    {"write_json", qz_builtin_write_json, 2, 2, WRITE_JSON_USAGE},
    {nullptr, nullptr, 0, 0, nullptr},
};
