// The operating-system interface on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os.hpp"
#include "platform/paths.hpp"

extern char** environ;

bool qz_os_read_input_line(std::string* line, size_t max_bytes) { return qz_read_stream_line(stdin, line, max_bytes); }

bool qz_os_is_terminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

unsigned long long qz_os_physical_memory() {
    long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    // Zero stands for an unknown size, since sysconf returns -1 on failure. The cast widens the
    // product before it can overflow a long.
    return pages > 0 && page_size > 0 ? static_cast<unsigned long long>(pages) * page_size : 0;
}

void qz_os_secure_std_streams() {
    // Descriptors are handed out lowest first, so the null device lands on the
    // missing one when they are checked in order.
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF is the one failure that means the descriptor is closed; an open one is left as it
        // is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
}

// This clock does not follow changes to the system time, so differences between two readings are
// usable as durations. A single reading says nothing about the time of day.
double qz_os_monotonic_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

bool qz_os_find_executable(const std::string& name, std::string* path) {
    // A name with a slash is a path already, so PATH is not consulted, as in a shell.
    if (name.find('/') != std::string::npos) {
        if (::access(name.c_str(), X_OK) != 0) return false;
        *path = name;
        return true;
    }
    std::string search;
    if (!qz_os_getenv("PATH", &search)) return false;
    size_t start = 0;
    // The comparison includes the end so that an empty last entry counts: for "a:" the second
    // round starts at 2, equal to the size, and looks in the current folder.
    while (start <= search.size()) {
        size_t end = search.find(':', start);
        if (end == std::string::npos) end = search.size();
        std::string dir = search.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        qz_file_status st = qz_os_stat(candidate);
        // Folders usually carry execute permission too, so access alone would accept a folder of
        // that name.
        if (st.exists && !st.is_dir && ::access(candidate.c_str(), X_OK) == 0) {
            *path = candidate;
            return true;
        }
        start = end + 1;
    }
    return false;
}

namespace {

// The pointers lead into the strings of argv, which must stay alive and unchanged while they are
// in use. The closing null pointer marks the end of the list for exec and spawn.
std::vector<char*> argv_pointers(const std::vector<std::string>& argv) {
    std::vector<char*> ptrs;
    for (const auto& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
    ptrs.push_back(nullptr);
    return ptrs;
}

bool wait_child(pid_t pid, int* exit_code) {
    int status = 0;
    // A signal such as Ctrl-C can break off the wait. Without the retry the child would be left
    // unreaped and its exit code lost.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A child ended by a signal is reported as shells do it: signal 9 gives 137, apart from
    // ordinary codes by convention only.
    if (WIFEXITED(status))
        *exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        *exit_code = 128 + WTERMSIG(status);
    else
        *exit_code = 1;
    return true;
}

}  // namespace

bool qz_os_run_process(const std::vector<std::string>& argv, int* exit_code) {
    if (argv.empty()) return false;
    // Our buffered text has to go out before the child writes to the same streams, or the two
    // would appear in the wrong order.
    std::fflush(stdout);
    std::fflush(stderr);
    auto ptrs = argv_pointers(argv);
    pid_t pid;
    // posix_spawnp returns its error number directly, so a result other than 0 means failure.
    if (posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, ptrs.data(), environ) != 0) return false;
    return wait_child(pid, exit_code);
}

bool qz_os_run_process_piped(const std::vector<std::string>& argv,
                             const std::function<void(const char*, size_t)>& on_output, int* exit_code,
                             bool* pipe_failed) {
    if (pipe_failed) *pipe_failed = false;
    if (argv.empty()) return false;
    int fds[2];
    if (::pipe(fds) != 0) {
        if (pipe_failed) *pipe_failed = true;
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The child carries these actions out in the order they were added: both output streams are
    // pointed at the pipe, then the spare write end is closed, then input becomes the null device.
    // The pipe's ends must lie above descriptor 2, or the close would hit a stream just set up;
    // that holds while 0 to 2 are open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    auto ptrs = argv_pointers(argv);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, ptrs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    char block[1024];
    // The loop ends when the last write end is closed. That is why the parent gave up its own copy
    // above: holding it would keep read waiting forever. A process the child leaves running with
    // the same output also keeps the loop going.
    for (;;) {
        ssize_t n = ::read(fds[0], block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        on_output(block, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // The program did start, so the result is true even when its status cannot be fetched; the
    // code 1 then stands for the unknown outcome.
    if (!wait_child(pid, exit_code)) *exit_code = 1;
    return true;
}

bool qz_os_open_document(const std::string& path) {
    std::string opener;
    if (!qz_os_find_executable("xdg-open", &opener)) return false;
    std::vector<std::string> argv = {opener, path};
    // Built before the fork, because allocating memory in the child would break the rule on
    // async-signal-safe calls described below.
    auto ptrs = argv_pointers(argv);
    // Reports an exec failure of the opener back to us; closed by a successful exec.
    int report[2];
    if (::pipe(report) != 0) return false;
    ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(report[1], F_SETFD, FD_CLOEXEC);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        // The middle process exits at once, so the opener is adopted by init:
        // nobody here waits for it and no zombie stays behind. Only
        // async-signal-safe calls are made between fork and exec.
        ::close(report[0]);
        pid_t opener_pid = ::fork();
        if (opener_pid == 0) {
            int null_fd = ::open("/dev/null", O_RDONLY);
            // If open returned 0, the null device is standard input already, and closing it would
            // undo that.
            if (null_fd > 0) {
                ::dup2(null_fd, 0);
                ::close(null_fd);
            }
            ::execve(ptrs[0], ptrs.data(), environ);
            int failure = errno;
            ssize_t ignored = ::write(report[1], &failure, sizeof failure);
            (void)ignored;
            ::_exit(127);
        }
        ::_exit(opener_pid < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int middle_code = 1;
    // Reaps the middle process at once. Its code is 0 when the second fork worked, which still
    // says nothing about the exec.
    bool started = wait_child(middle, &middle_code) && middle_code == 0;
    int failure = 0;
    ssize_t n;
    // Waits until the opener has either replaced itself or failed. A successful exec closes the
    // last write end and read gives 0; a failed one delivers the errno value, so n is above 0.
    while ((n = ::read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {}
    ::close(report[0]);
    return started && n == 0;
}

namespace {

std::string temp_folder() {
    std::string dir;
    if (qz_os_getenv("TMPDIR", &dir) && !dir.empty()) return dir;
    return "/tmp";
}

}  // namespace

bool qz_os_temp_path(const std::string& extension, std::string* path) {
    // mkstemp fills in the X characters in place, so it needs the string's own writable buffer.
    std::string templ = temp_folder() + "/qzsXXXXXX";
    int fd = ::mkstemp(templ.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(templ.c_str());
    *path = templ + (extension.empty() ? "" : "." + extension);
    return true;
}

// Unlike qz_os_temp_path, this leaves the new folder in place, and removing it is up to the
// caller.
bool qz_os_temp_dir(std::string* path) {
    std::string templ = temp_folder() + "/qzsXXXXXX";
    if (!::mkdtemp(templ.data())) return false;
    *path = templ;
    return true;
}

namespace {

// Carries the function in and its result out. It lives on the stack of the function that starts
// the thread, which is sound because that function joins the thread before leaving.
struct thread_call {
    const std::function<int()>* fn;
    int result;
};

void* thread_main(void* arg) {
    auto* call = static_cast<thread_call*>(arg);
    call->result = (*call->fn)();
    return nullptr;
}

}  // namespace

int qz_os_run_with_large_stack(const std::function<int()>& fn) {
    // Address space only: pages are committed as the stack grows. Under a
    // limit on address space, smaller stacks are tried down to one that still
    // holds the deepest recursion the interpreter allows.
    size_t wanted = QZ_STACK_WANTED;
    // Under a limit on address space the stack takes at most a quarter of it,
    // leaving the rest for the script's data.
    struct rlimit limit;
    // With a limit of 1 GiB the first try is at most 256 MiB. If a quarter is already below
    // QZ_STACK_NEEDED, the loop below does not run and the message is printed.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        wanted = std::min<size_t>(wanted, static_cast<size_t>(limit.rlim_cur / 4));
    // A size that cannot be set or started is halved and tried again. fn runs at most once, since
    // a started thread leads to the return.
    for (size_t stack_size = wanted; stack_size >= QZ_STACK_NEEDED; stack_size /= 2) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_t thread;
        thread_call call{&fn, 0};
        bool started = pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                       pthread_create(&thread, &attr, thread_main, &call) == 0;
        pthread_attr_destroy(&attr);
        if (!started) continue;
        // Ctrl-C goes to the running thread, so that a blocking read there returns.
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        // This must follow pthread_create: a new thread inherits its creator's signal mask, so
        // blocking earlier would shut SIGINT out of both threads.
        pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
        pthread_join(thread, nullptr);
        // The join above makes the thread's write to the result visible here.
        return call.result;
    }
    std::fputs(QZ_STACK_MESSAGE, stderr);
    return 1;
}

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

}  // namespace

void* qz_os_alloc_bulk(size_t bytes) {
    // Over-allocate so that the block can start on a huge-page boundary, then
    // give the unused ends back.
    size_t size = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    // For 3 MiB, size is 4 MiB and 6 MiB are mapped. The extra huge page guarantees that an
    // aligned run of the full size fits wherever the mapping starts. Anonymous memory arrives
    // zeroed.
    void* raw = ::mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    // Rounds up to the next boundary. Had the 6 MiB mapping started at 5 MiB, the block would
    // start at 6 MiB, leaving 1 MiB to unmap in front and 1 MiB behind its end at 10 MiB.
    uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(uintptr_t(HUGE_PAGE) - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    size_t tail = start + size + HUGE_PAGE - (aligned + size);
    if (tail) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void qz_os_free_bulk(void* block, size_t bytes) {
    if (!block) return;
    // The length must round to the same value as in qz_os_alloc_bulk, so the caller has to pass
    // the size it asked for; a smaller one could leave pages mapped.
    size_t size = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    ::munmap(block, size);
}
