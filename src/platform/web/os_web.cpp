// The operating-system interface in a web page (Emscripten). Files live in
// the in-memory file system the page seeds with the examples; there are no
// other programs to start; sleeping hands control back to the page.
#include <dirent.h>
#include <emscripten.h>
#include <emscripten/heap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os.hpp"
#include "platform/paths.hpp"

// The page's streams always exist and go to its output pane.
void qz_os_secure_std_streams() {}

// The most the page's memory may grow to.
unsigned long long qz_os_physical_memory() { return emscripten_get_heap_max(); }

// The page's output pane renders colour sequences, as a console does.
bool qz_os_is_terminal(std::FILE* stream) { return stream == stdout || stream == stderr; }

// The page keeps running while a script sleeps: the wait is an Asyncify
// suspension, and a Stop press cuts it short.
void qz_os_sleep_ms(long long ms) {
    double end = emscripten_get_now() + static_cast<double>(ms);
    do {
        double left = end - emscripten_get_now();
        emscripten_sleep(static_cast<unsigned>(left > 20 ? 20 : (left > 0 ? left : 0)));
    } while (emscripten_get_now() < end && !qz_os_interrupt_pending());
}

double qz_os_monotonic_seconds() { return emscripten_get_now() / 1000.0; }

// ---- processes: a web page starts none --------------------------------------------

bool qz_os_find_executable(const std::string&, std::string*) { return false; }
bool qz_os_run_process(const std::vector<std::string>&, int*) { return false; }
bool qz_os_run_process_piped(const std::vector<std::string>&, const std::function<void(const char*, size_t)>&, int*,
                             bool* pipe_failed) {
    if (pipe_failed) *pipe_failed = false;
    return false;
}
bool qz_os_open_document(const std::string&) { return false; }

bool qz_os_temp_path(const std::string& extension, std::string* path) {
    static unsigned counter = 0;
    for (;;) {
        std::string candidate = "/tmp/qzs" + std::to_string(++counter) + (extension.empty() ? "" : "." + extension);
        if (!qz_os_stat(candidate).exists) {
            *path = candidate;
            return true;
        }
    }
}

bool qz_os_temp_dir(std::string* path) {
    std::string templ = "/tmp/qzsXXXXXX";
    if (!::mkdtemp(templ.data())) return false;
    *path = templ;
    return true;
}

// The wasm stack is sized at link time; there are no threads to give a bigger one.
int qz_os_run_with_large_stack(const std::function<int()>& fn) { return fn(); }

void* qz_os_alloc_bulk(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

void qz_os_free_bulk(void* block, size_t) { std::free(block); }

// ---- the Stop button, standard input and saved state --------------------------------------

namespace {

double g_last_yield = 0;

}  // namespace

// The page's Stop button: an interrupt, as Ctrl-C is in a console. Taken (or
// cleared when a run starts) like the console's.
extern "C" EMSCRIPTEN_KEEPALIVE void qz_web_set_stop(int on) { g_qz_interrupted.store(on != 0); }

void qz_os_catch_interrupts() {}

bool qz_os_interrupt_pending() {
    // A long computation lets the page breathe every few dozen milliseconds, so
    // that the Stop press (and drawing) can get through.
    static unsigned calls = 0;
    if ((++calls & 0xff) == 0) {
        double now = emscripten_get_now();
        if (now - g_last_yield > 40) {
            emscripten_sleep(0);
            g_last_yield = emscripten_get_now();
        }
    }
    return g_qz_interrupted.load(std::memory_order_relaxed);
}

bool qz_os_take_interrupt() { return g_qz_interrupted.exchange(false); }

bool qz_os_input_interrupted(std::FILE*) { return g_qz_interrupted.load(); }

// The page has no byte stream of input, only the input line (qz_os_read_input_line).
int qz_os_read_input_byte(std::FILE*) { return g_qz_interrupted.load() ? QZ_OS_INPUT_INTERRUPTED : QZ_OS_INPUT_END; }

// Nothing outlives the page's memory; there is no per-user folder to keep.
bool qz_os_user_state_dir(std::string*) { return false; }

bool qz_os_write_file_atomically(const std::string& path, const std::string& data) {
    std::string fresh = path + ".new";
    std::FILE* f = std::fopen(fresh.c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    written = std::fclose(f) == 0 && written;
    return written && std::rename(fresh.c_str(), path.c_str()) == 0;
}

// A page runs alone: nobody else touches its files.
bool qz_os_with_file_lock(const std::string&, const std::function<bool()>& update) { return update(); }

// The page's input line answers: the page hands over each line typed while
// the script waits here, suspended.
// EM_JS bodies are JavaScript, which clang-format would rewrite as C++ (=== into == =).
// clang-format off
EM_JS(char*, qz_js_take_input, (), {
    return Module.qzTakeInput ? Module.qzTakeInput() : 0;
});
// clang-format on
// clang-format off
EM_JS(void, qz_js_want_input, (int on), {
    if (Module.qzWantInput) Module.qzWantInput(on);
});
// clang-format on

bool qz_os_read_input_line(std::string* line, size_t) {
    std::fflush(stdout);
    std::fflush(stderr);
    qz_js_want_input(1);
    char* text = nullptr;
    while (!(text = qz_js_take_input()) && !g_qz_interrupted.load()) emscripten_sleep(20);
    qz_js_want_input(0);
    if (!text) return false;
    *line = text;
    std::free(text);
    return true;
}
