/* Stand-in tools for running the golden suite under Wine, built with MinGW
 * during the run. One program, copied under several names; its own name
 * decides what it does:
 *
 *   qzenv.exe PROGRAM ARGS...  applies the settings in the variable
 *       QZ_WINE_ENV (lines NAME=VALUE; an empty value removes NAME), then runs
 *       PROGRAM with the rest of its command line exactly as it was given, and
 *       ends with PROGRAM's exit status. Wine takes PATH, TEMP and TMP from
 *       its own registry, so a case's settings of them arrive this way.
 *   NAME.exe beside a file NAME  runs that shell script (a case's stand-in
 *       from its bin/ folder) with /bin/sh.
 *   opener.exe  the program the test prefix associates with documents and
 *       folders: runs the case's bin/xdg-open script, as on Linux.
 *   python.exe, g++.exe  run the machine's python3 and the MinGW compiler
 *       (linking statically, so that the program runs under Wine).
 *
 * Arguments holding a Windows path (a drive letter or a backslash) reach the
 * Linux programs as the Linux path of the same file. Wine starts a Linux
 * program without a process that can be waited for, and with Wine's own
 * standard streams, so the program runs under a shell that leaves its output
 * and exit status in files, which the stand-in waits for and passes on.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

typedef char* (CDECL* unix_name_fn)(const wchar_t*);

static const struct {
    const wchar_t* name;
    const wchar_t* program;
    const wchar_t* extra;
} TOOLS[] = {
    {L"python", L"/usr/bin/python3", NULL},
    {L"g++", L"/usr/bin/x86_64-w64-mingw32-g++", L"-static"},
};

static wchar_t* wide_copy(const wchar_t* s) { return wcscpy(malloc((wcslen(s) + 1) * sizeof(wchar_t)), s); }

/* Appends one argument to a command line, quoted so that the argument parser
 * of the started program reads it back unchanged. */
static void append_argument(wchar_t** cmd, size_t* len, const wchar_t* arg) {
    size_t need = *len + 2 * wcslen(arg) + 4;
    *cmd = realloc(*cmd, need * sizeof(wchar_t));
    wchar_t* out = *cmd + *len;
    if (*len) *out++ = L' ';
    *out++ = L'"';
    size_t backslashes = 0;
    for (const wchar_t* c = arg; *c; ++c) {
        if (*c == L'\\') {
            ++backslashes;
            continue;
        }
        for (size_t i = 0; i < (*c == L'"' ? backslashes * 2 + 1 : backslashes); ++i) *out++ = L'\\';
        backslashes = 0;
        *out++ = *c;
    }
    for (size_t i = 0; i < backslashes * 2; ++i) *out++ = L'\\';
    *out++ = L'"';
    *out = 0;
    *len = (size_t)(out - *cmd);
}

/* The Linux form of an argument that holds a Windows path, else the argument. */
static wchar_t* linux_form(const wchar_t* arg) {
    int is_path = wcschr(arg, L'\\') || (iswalpha(arg[0]) && arg[1] == L':');
    if (!is_path) return wide_copy(arg);
    static unix_name_fn unix_name;
    if (!unix_name) unix_name = (unix_name_fn)GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    wchar_t full[32768];
    if (!unix_name || !GetFullPathNameW(arg, 32768, full, NULL)) return wide_copy(arg);
    char* name = unix_name(full);
    if (!name) return wide_copy(arg);
    int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, NULL, 0);
    wchar_t* w = malloc(n * sizeof(wchar_t));
    MultiByteToWideChar(CP_UTF8, 0, name, -1, w, n);
    HeapFree(GetProcessHeap(), 0, name);
    return w;
}

/* Copies the file STATUS + SUFFIX to a standard stream and deletes it. */
static void pass_on(const wchar_t* status, const wchar_t* suffix, DWORD stream) {
    wchar_t name[MAX_PATH + 80];
    swprintf(name, MAX_PATH + 80, L"%ls%ls", status, suffix);
    HANDLE in = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (in == INVALID_HANDLE_VALUE) return;
    char block[4096];
    DWORD n, written;
    while (ReadFile(in, block, sizeof block, &n, NULL) && n > 0) WriteFile(GetStdHandle(stream), block, n, &written, NULL);
    CloseHandle(in);
    DeleteFileW(name);
}

/* Runs a Linux command line (program and arguments, quoted) and returns its
 * exit status, which the shell around it leaves in a file beside the stand-in. */
static int run_linux(const wchar_t* self, const wchar_t* args) {
    wchar_t status[MAX_PATH + 64];
    swprintf(status, MAX_PATH + 64, L"%ls.status-%lu-%lu", self, GetCurrentProcessId(), GetTickCount());
    wchar_t* status_linux = linux_form(status);
    wchar_t* cmd = NULL;
    size_t len = 0;
    append_argument(&cmd, &len, L"/bin/sh");
    append_argument(&cmd, &len, L"-c");
    // Output and errors stay one stream when the caller reads them as one.
    int merged = GetStdHandle(STD_OUTPUT_HANDLE) == GetStdHandle(STD_ERROR_HANDLE);
    append_argument(&cmd, &len,
                    merged ? L"\"$@\" >\"$0.out\" 2>&1; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\""
                           : L"\"$@\" >\"$0.out\" 2>\"$0.err\"; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\"");
    append_argument(&cmd, &len, status_linux);
    size_t args_len = wcslen(args);
    cmd = realloc(cmd, (len + args_len + 2) * sizeof(wchar_t));
    swprintf(cmd + len, args_len + 2, L" %ls", args);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(L"Z:\\bin\\sh", cmd, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        fwprintf(stderr, L"stand-in: could not start /bin/sh (error %lu)\n", GetLastError());
        return 127;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    FILE* f;
    while (!(f = _wfopen(status, L"r"))) Sleep(5);
    int code = 1;
    fscanf(f, "%d", &code);
    fclose(f);
    DeleteFileW(status);
    pass_on(status, L".out", STD_OUTPUT_HANDLE);
    pass_on(status, L".err", STD_ERROR_HANDLE);
    return code;
}

static int run(const wchar_t* program, wchar_t* cmd) {
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(program, cmd, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        fwprintf(stderr, L"stand-in: could not start %ls (error %lu)\n", program, GetLastError());
        return 127;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    return (int)code;
}

/* The command line after the first argument, exactly as given. */
static const wchar_t* after_first_argument(const wchar_t* line) {
    int quoted = 0;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"') quoted = !quoted;
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

static int run_with_settings(void) {
    wchar_t settings[32768];
    DWORD n = GetEnvironmentVariableW(L"QZ_WINE_ENV", settings, 32768);
    SetEnvironmentVariableW(L"QZ_WINE_ENV", NULL);
    settings[n < 32768 ? n : 0] = 0;
    for (wchar_t *line = settings, *next; line && *line; line = next) {
        next = wcschr(line, L'\n');
        if (next) *next++ = 0;
        wchar_t* eq = wcschr(line, L'=');
        if (!eq) continue;
        *eq = 0;
        SetEnvironmentVariableW(line, eq[1] ? eq + 1 : NULL);
    }
    const wchar_t* rest = after_first_argument(GetCommandLineW());
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(rest, &argc);
    if (!argv || argc < 1) return 127;
    return run(argv[0], wide_copy(rest));
}

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    wchar_t* base = wcsrchr(self, L'\\') + 1;
    wchar_t* dot = wcsrchr(base, L'.');
    if (dot) *dot = 0;
    if (wcscmp(base, L"qzenv") == 0) return run_with_settings();
    if (wcscmp(base, L"opener") == 0) GetFullPathNameW(L"bin\\xdg-open", MAX_PATH, self, NULL);

    const wchar_t* extra = NULL;
    wchar_t* args = NULL;
    size_t len = 0;
    if (GetFileAttributesW(self) != INVALID_FILE_ATTRIBUTES) {
        append_argument(&args, &len, L"/bin/sh");
        append_argument(&args, &len, linux_form(self));
    } else {
        const wchar_t* program = NULL;
        for (size_t i = 0; i < sizeof TOOLS / sizeof TOOLS[0]; ++i)
            if (wcscmp(base, TOOLS[i].name) == 0) program = TOOLS[i].program, extra = TOOLS[i].extra;
        if (!program) {
            fwprintf(stderr, L"stand-in: nothing stands behind %ls\n", base);
            return 127;
        }
        append_argument(&args, &len, program);
    }
    for (int i = 1; i < argc; ++i) append_argument(&args, &len, linux_form(argv[i]));
    if (extra) append_argument(&args, &len, extra);
    fflush(stdout);
    return run_linux(self, args);
}
