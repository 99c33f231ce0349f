// Runs a command and writes the command's peak resident memory, in kilobytes,
// to a file: qz_peak_rss OUT_FILE COMMAND [ARG ...]. The exit status is the
// command's. A runner that forked the command itself would count its own
// memory too (Linux keeps the highest mark across exec), so this small
// process stands between them.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qz_peak_rss OUT_FILE COMMAND [ARG ...]\n");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) return 127;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) return 127;
    if (std::FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
