// Ctrl-C, sleeping and per-user state files on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/os.hpp"

namespace {

// The handler writes a byte here so that poll() in a sleep or a read wakes at once.
int g_wake_pipe[2] = {-1, -1};

// Limited to steps allowed in a signal handler: a store to an atomic flag and a write. errno is
// put back because the signal may land between a failed call and the test of its errno.
void on_interrupt(int) {
    int saved = errno;
    g_qz_interrupted.store(true, std::memory_order_relaxed);
    char byte = 1;
    if (g_wake_pipe[1] >= 0) (void)!::write(g_wake_pipe[1], &byte, 1);
    errno = saved;
}

// Relies on the read end being nonblocking: once the pipe is empty, read returns -1 and the loop
// ends instead of hanging.
void drain_wake_pipe() {
    char block[64];
    if (g_wake_pipe[0] >= 0)
        while (::read(g_wake_pipe[0], block, sizeof block) > 0) {}
}

// On the write end this keeps the handler from blocking when the pipe is full.
void make_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

void qz_os_catch_interrupts() {
    // A repeated call keeps the existing pipe and merely installs the handler again.
    if (g_wake_pipe[0] < 0 && ::pipe(g_wake_pipe) == 0) {
        make_nonblocking(g_wake_pipe[0]);
        make_nonblocking(g_wake_pipe[1]);
    }
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked in `ask` returns, so that the statement can stop.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
}

bool qz_os_take_interrupt() {
    // The exchange tests and clears in one step, so one interrupt is not taken twice. The pipe is
    // emptied as well, or the old byte would cut short the poll in the next sleep.
    if (!g_qz_interrupted.exchange(false, std::memory_order_relaxed)) return false;
    drain_wake_pipe();
    return true;
}

bool qz_os_input_interrupted(std::FILE* stream) {
    if (!qz_os_interrupt_pending()) return false;
    // An interrupted read leaves the stream's error mark set, which would otherwise stay on for
    // later checks.
    std::clearerr(stream);
    return true;
}

void qz_os_sleep_ms(long long ms) {
    double until = qz_os_monotonic_seconds() + static_cast<double>(ms) / 1000.0;
    while (!qz_os_interrupt_pending()) {
        // Computed afresh from the fixed end time, so early wake-ups do not add up. Adding 0.5
        // rounds to the nearest millisecond: 0.4 ms left counts as done.
        long long left = static_cast<long long>((until - qz_os_monotonic_seconds()) * 1000.0 + 0.5);
        if (left <= 0) return;
        // poll takes an int, so waits beyond about 24 days are done in slices.
        int slice = static_cast<int>(std::min<long long>(left, INT_MAX));
        if (g_wake_pipe[0] >= 0) {
            struct pollfd wake = {g_wake_pipe[0], POLLIN, 0};
            ::poll(&wake, 1, slice);
        } else {
            struct timespec ts = {static_cast<time_t>(slice / 1000), static_cast<long>(slice % 1000) * 1000000L};
            ::nanosleep(&ts, nullptr);
        }
    }
}

// Reads the descriptor directly, so bytes that stdio has already buffered for this stream are not
// seen here.
int qz_os_read_input_byte(std::FILE* stream) {
    int fd = fileno(stream);
    for (;;) {
        if (qz_os_interrupt_pending()) return QZ_OS_INPUT_INTERRUPTED;
        // Watching the pipe closes a gap: a signal that arrives after the check above but before
        // poll leaves its byte there, and poll returns at once.
        struct pollfd watched[2] = {{fd, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
        int n = ::poll(watched, g_wake_pipe[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return QZ_OS_INPUT_END;
        // Hang-up and error also go on to read, which tells the end of input from remaining bytes.
        if (n <= 0 || !(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        unsigned char byte;
        ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return QZ_OS_INPUT_END;
    }
}

bool qz_os_user_state_dir(std::string* path) {
    std::string base;
    // A relative value is passed over in favour of HOME.
    if (qz_os_getenv("XDG_STATE_HOME", &base) && !base.empty() && base[0] == '/') {
        *path = base + "/quazelle";
        return true;
    }
    if (!qz_os_getenv("HOME", &base) || base.empty()) return false;
    *path = base + "/.local/state/quazelle";
    return true;
}

bool qz_os_write_file_atomically(const std::string& path, const std::string& data) {
    // Placed beside the target, because rename cannot move a file across file systems.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the real name on an
    // incomplete file.
    bool written = done == data.size() && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

bool qz_os_with_file_lock(const std::string& path, const std::function<bool()>& update) {
    // The folder is locked rather than the file, which each update replaces.
    size_t sep = path.find_last_of('/');
    std::string folder = sep == std::string::npos ? "." : sep == 0 ? "/" : path.substr(0, sep);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool locked = false;
    // Up to 500 tries with pauses of 10 ms, about 5 seconds in all. Errors other than a held lock
    // or a signal end the attempt at once.
    for (int tries = 0; tries < 500 && !locked; ++tries) {
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK && errno != EINTR) break;
        if (!locked) {
            struct timespec pause = {0, 10 * 1000000L};
            ::nanosleep(&pause, nullptr);
        }
    }
    // False can mean either that the lock was not obtained, in which case update did not run, or
    // that update itself failed.
    bool done = locked && update();
    ::close(fd);  // which lets the lock go
    return done;
}
