// The operating-system interface. Everything that touches the system goes
// through here; posix/ and win32/ implement it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// ---- program start and end ---------------------------------------------------------

// The program's arguments as UTF-8 texts. On Windows they come from the wide
// command line, since argv holds the ANSI code page's lossy view of it.
std::vector<std::string> qz_os_arguments(int argc, char** argv);
// Switches the console to UTF-8 input and output for the program's run (on
// Windows; nothing elsewhere). qz_os_console_restore gives the user's console
// back as it was, escape mode included; it runs at exit too and may run twice.
void qz_os_console_begin();
void qz_os_console_restore();

// ---- terminal and environment -------------------------------------------------

// Whether the stream refers to a terminal (a console on Windows).
bool qz_os_is_terminal(std::FILE* stream);
// The variable's value; false when it is not set.
bool qz_os_getenv(const char* name, std::string* value);
// Switches stdout and stderr into escape-sequence mode (virtual-terminal
// processing on Windows, undone by qz_os_console_restore; nothing elsewhere).
void qz_os_enable_console_escapes();
// Writes UTF-8 text to standard output or error; a Windows console gets it
// as wide text, so that it shows right whatever the C runtime's locale.
// False when the text could not be written whole.
bool qz_os_write(std::FILE* stream, std::string_view text);
// Reads one line of standard input as UTF-8 (a Windows console is read as
// wide text), keeping its line feed, in pieces of at most max_bytes bytes as
// fgets does (QZ_WHOLE_LINE: the whole line however long). False at end of
// input and when Ctrl-C cut the read short (qz_os_input_interrupted tells which).
inline constexpr size_t QZ_WHOLE_LINE = SIZE_MAX;
bool qz_os_read_input_line(std::string* line, size_t max_bytes);
// The same for any stream, as bytes: at most max_bytes of one line, its line
// feed kept; false when nothing was read.
bool qz_read_stream_line(std::FILE* stream, std::string* line, size_t max_bytes);
// Bytes of physical memory in the machine; 0 when unknown.
unsigned long long qz_os_physical_memory();
// Reopens each of standard input, output and error that is missing on the null
// device, so that the first file the program opens cannot take its place (and
// receive what `say` writes). Call first thing in main.
void qz_os_secure_std_streams();
// Shows or hides the process's console window; false when there is none.
bool qz_os_show_console(bool show);

// ---- files and folders ----------------------------------------------------------

struct qz_file_status {
    bool exists = false;
    bool is_dir = false;
    long long size = -1;
    long long mtime = -1;  // seconds since 1970
};

// A path ending in a separator names a folder: it exists only when that is one.
qz_file_status qz_os_stat(const std::string& path);
// The absolute form of a path: joined to the working folder and normalised
// lexically (no symlink resolution, no trailing separator but a root's); the
// path unchanged when that fails.
std::string qz_os_abspath(const std::string& path);
// The entry names of a folder without "." and ".."; false when it cannot be listed.
bool qz_os_list_dir(const std::string& path, std::vector<std::string>* names);
// Creates one folder; an existing folder counts as success. false with *error_text otherwise.
bool qz_os_mkdir(const std::string& path, std::string* error_text);
// Deletes a file; false with *error_text on failure.
bool qz_os_remove_file(const std::string& path, std::string* error_text);
// The whole file as bytes; false with *error_text (the system's message) on failure.
bool qz_os_read_file(const std::string& path, std::string* out, std::string* error_text);
// The current working folder; false when it cannot be read.
bool qz_os_getcwd(std::string* out);
// Opens a stdio stream; the path is taken as UTF-8 on every platform, and the
// stream carries bytes unchanged (Windows never translates line ends).
std::FILE* qz_os_fopen(const std::string& path, const char* mode);
// The size in bytes of the file an open stream writes to (buffered bytes not
// counted); -1 when it cannot be told.
long long qz_os_stream_size(std::FILE* stream);
// Switches a writing stream between landing every write at the end of the
// file, wherever other writers left it (the system does it as part of the
// write), and writing where the stream stands, which is where its last write
// ended. False when the system cannot switch an open stream.
bool qz_os_stream_set_appending(std::FILE* stream, bool appending);
// Adds the pieces at the end of the file of an appending stream (opened to
// append, or switched by qz_os_stream_set_appending) whose every write was
// flushed, so that its buffer is empty: in one system call where the system
// has one that takes pieces, past the stream's buffer; through the stream,
// flushed, elsewhere. False with errno set on failure.
bool qz_os_stream_append(std::FILE* stream, std::initializer_list<std::string_view> pieces);
// The system's message for an error number.
std::string qz_os_error_text(int errnum);

// ---- time ---------------------------------------------------------------------------

double qz_os_wall_seconds();     // calendar time in seconds since 1970, with fraction
long long qz_os_time_seconds();  // whole seconds since 1970
// "%Y-%m-%d %H:%M:%S" of the current local time.
std::string qz_os_local_timestamp();
void qz_os_sleep_ms(long long ms);
double qz_os_monotonic_seconds();

// ---- processes ------------------------------------------------------------------------

// The full path of an executable found on the search path; false when absent.
bool qz_os_find_executable(const std::string& name, std::string* path);
// Runs a program with inherited standard streams and waits; false when it
// could not be started. argv[0] is the program path.
bool qz_os_run_process(const std::vector<std::string>& argv, int* exit_code);
// Runs a program with its stdout and stderr piped back and no standard input;
// each chunk read is handed to on_output, then the child is waited for (exit
// code 1 when it cannot be read). False when it could not be started, with
// *pipe_failed (when given) telling whether the pipe itself failed.
bool qz_os_run_process_piped(const std::vector<std::string>& argv,
                             const std::function<void(const char*, size_t)>& on_output, int* exit_code,
                             bool* pipe_failed = nullptr);
// Opens a document or folder with its associated program without waiting for
// it; the path is handed over as data, never re-read by a command interpreter.
bool qz_os_open_document(const std::string& path);
// A unique path in the temporary folder, prefix "qzs", ending in `extension`; the file does not exist.
bool qz_os_temp_path(const std::string& extension, std::string* path);
// A new unique folder in the temporary folder, prefix "qzs".
bool qz_os_temp_dir(std::string* path);
// Removes a folder and everything in it.
bool qz_os_remove_tree(const std::string& path);

// ---- memory --------------------------------------------------------------------------------

// Zeroed memory for large blocks that are filled at once (token arrays, node
// pools), backed by huge pages where the system offers them: touching fresh
// memory page by page is a large share of compiling a big script.
void* qz_os_alloc_bulk(size_t bytes);
void qz_os_free_bulk(void* block, size_t bytes);

// ---- execution ---------------------------------------------------------------------------

// Runs `fn` on a thread with a large stack (deep recursion in scripts is bounded
// by the interpreter's own limits, not by the system's default stack) and
// returns its result. It asks for QZ_STACK_WANTED bytes and settles for less
// down to QZ_STACK_NEEDED, which holds the deepest nesting the interpreter
// allows; when not even that can be had it writes QZ_STACK_MESSAGE to standard
// error and returns 1 without running `fn`.
inline constexpr size_t QZ_STACK_WANTED = size_t(1) << 30;
inline constexpr size_t QZ_STACK_NEEDED = size_t(64) << 20;
inline constexpr const char* QZ_STACK_MESSAGE = "Not enough memory to start: could not reserve a 64 MB stack\n";
int qz_os_run_with_large_stack(const std::function<int()>& fn);

// ---- Ctrl-C -------------------------------------------------------------------------------

// Ctrl-C sets this flag instead of ending the process once qz_os_catch_interrupts
// has run (a console control handler on Windows, a SIGINT handler elsewhere).
// Running code polls it between steps; sleeps and input waits wake on it.
extern std::atomic<bool> g_qz_interrupted;

void qz_os_catch_interrupts();
// Whether Ctrl-C was pressed since the flag was last taken: one relaxed load,
// cheap enough for every statement. In a web page the Stop button sets it, and
// polling it now and then also lets the page handle that press.
#ifdef __EMSCRIPTEN__
bool qz_os_interrupt_pending();
#else
inline bool qz_os_interrupt_pending() { return g_qz_interrupted.load(std::memory_order_relaxed); }
#endif
// Clears the flag; true when it was set.
bool qz_os_take_interrupt();
// After a read of the stream came back empty: true when Ctrl-C cut it short,
// and then the stream's end and error marks are cleared so reading can go on.
bool qz_os_input_interrupted(std::FILE* stream);

constexpr int QZ_OS_INPUT_END = -1;
constexpr int QZ_OS_INPUT_INTERRUPTED = -2;
// One byte of the stream's input, waiting for it: the byte, QZ_OS_INPUT_END at
// the end of input or on an error, QZ_OS_INPUT_INTERRUPTED on Ctrl-C (the flag stays set).
int qz_os_read_input_byte(std::FILE* stream);

// ---- console keys (Windows only) ---------------------------------------------------------

// The Windows console's own line editing cannot be handed earlier history, so
// the shell edits lines itself there, from single keys.
enum class qz_key_kind {
    character,  // text holds it
    left,
    right,
    home,
    end,
    backspace,
    del,
    up,
    down,
    tab,
    enter,
    escape,
    interrupt,     // Ctrl-C (or Ctrl-Break)
    end_of_input,  // Ctrl-Z or Ctrl-D
};

struct qz_key {
    qz_key_kind kind = qz_key_kind::character;
    std::string text;  // a typed character as UTF-8
};

// Switches the console to single keys and escape sequences for the shell's own
// editing: true when standard input and output are both consoles that allow
// it; false (and nothing changed) otherwise. qz_os_console_keys_end gives the
// console its modes back.
bool qz_os_console_keys_begin();
void qz_os_console_keys_end();
// The next key pressed, waiting for it; false when the input ended or failed.
bool qz_os_read_console_key(qz_key* key);
// The width in columns at which the console wraps lines, and the column the
// cursor stands in (from 0).
void qz_os_console_measure(int* columns, int* cursor_column);
// The event that Ctrl-C signals (a HANDLE), so that a wait for window messages
// can wake on it too; null before qz_os_catch_interrupts.
void* qz_os_interrupt_event();

// ---- per-user state -------------------------------------------------------------------------

// The folder for the program's per-user state: "$XDG_STATE_HOME/quazelle" or
// "$HOME/.local/state/quazelle" (POSIX), "%APPDATA%\quazelle" (Windows); false
// when the environment names no home.
bool qz_os_user_state_dir(std::string* path);
// Creates the folder and every missing folder above it.
bool qz_os_make_dirs(const std::string& path);
// Replaces the file's content as a whole: the data goes into a new file beside
// it that then takes its place, so a crash or a concurrent reader sees either
// the old content or the new, never a mix.
bool qz_os_write_file_atomically(const std::string& path, const std::string& data);
// Runs `update` while no other caller, in this process or another, runs one
// for a file of the same folder: the way for shells to take turns at reading,
// merging and replacing a shared file. The folder must exist. Waits a few
// seconds at most for the turn; false (and `update` not run) when it does
// not come, else what `update` returned.
bool qz_os_with_file_lock(const std::string& path, const std::function<bool()>& update);
