/*
 * Runs files that belong to other programs: the extension picks a handler from a table, and the
 * handler starts Python, a C# toolchain, a C++ compiler and then its output, or the opener for
 * documents. The dispatcher's bool only says whether the extension was claimed; success or failure
 * travels in err. The source handlers check the file first, then look for a tool, then run it and
 * turn its exit code into a message. C# and C++ build in temporary places that are cleared after
 * the run, whether it worked or not. No state is kept between calls.
 */
#include "run/outside.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text.hpp"
#include "platform/os.hpp"
#include "platform/paths.hpp"
#include "runtime/terminal.hpp"

namespace {

// Length limit for messages about a tool; those about a missing file use QZ_LONG_MESSAGE_SIZE.
constexpr size_t RESULT_SIZE = 768;

// One C++ compiler candidate. qz_execute_cpp_file compares tool with "cl" to choose the option
// style, so changing that text changes the command line and not just the messages.
struct compiler_choice {
    const char* program;  // searched on the path
    const char* tool;     // the name messages use
};

#ifdef _WIN32
const char* const PYTHON_PROGRAMS[] = {"python"};
const compiler_choice CPP_COMPILERS[] = {{"g++.exe", "g++"}, {"clang++.exe", "clang++"}, {"cl.exe", "cl"}};
const char* const DOTNET_PROGRAM = "dotnet.exe";
const char* const CSHARP_TOOLS_MISSING = "Could not find dotnet.exe in PATH";
#else
// Tried from left to right and the first one found wins, so python3 is preferred where both exist.
const char* const PYTHON_PROGRAMS[] = {"python3", "python"};
const compiler_choice CPP_COMPILERS[] = {{"g++", "g++"}, {"clang++", "clang++"}};
const char* const DOTNET_PROGRAM = "dotnet";
const char* const CSHARP_TOOLS_MISSING =
    "Could not find dotnet, or mcs and mono, in PATH "
    "(the packages mono-mcs and mono-runtime provide a C# compiler)";
#endif

// The throw-away project that `dotnet run` builds around a C# file.
const char* const CSHARP_PROJECT_TEXT =
    "<Project Sdk=\"Microsoft.NET.Sdk\">\n"
    "  <PropertyGroup>\n"
    "    <OutputType>Exe</OutputType>\n"
    "    <TargetFramework>net8.0</TargetFramework>\n"
    "    <ImplicitUsings>enable</ImplicitUsings>\n"
    "  </PropertyGroup>\n"
    "</Project>\n";

// Returns false so that a caller can fill err and leave in one return statement.
bool fail(qz_error& err, const std::string& message) {
    qz_runtime_error(err, message);
    return false;
}

// Exit codes print as the unsigned 32-bit numbers the system reports.
unsigned long exit_code_text(int code) { return static_cast<unsigned long>(static_cast<uint32_t>(code)); }

// ran says whether the process started, and code counts only when it did. On success err is left
// alone, so it must already be ok. An exit code of -1 prints as 4294967295.
bool process_result(const char* tool, const std::string& source, bool ran, int code, qz_error& err) {
    if (ran && code == 0) return true;
    if (ran)
        return fail(err, qz_format_cut(RESULT_SIZE, "%s failed while running '%s' (exit status %lu)", tool,
                                       source.c_str(), exit_code_text(code)));
    return fail(err, qz_format_cut(RESULT_SIZE, "Could not start %s while running '%s'", tool, source.c_str()));
}

// A C# or C++ source must be an existing file; the message names the path as given.
bool validate_native_source(const std::string& path, const char* label, std::string* abs, qz_error& err) {
    *abs = qz_os_abspath(path);
    // A folder that carries a source extension, such as "lib.cpp", exists but is refused too.
    qz_file_status st = qz_os_stat(*abs);
    if (st.exists && !st.is_dir) return true;
    return fail(err, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "%s file does not exist: %s", label, path.c_str()));
}

// Collects piped output into lines and writes each through the terminal writer,
// so colour sequences are stripped when standard output takes none.
class line_copier {
public:
    // A chunk may stop in the middle of a line, so the unfinished part stays in line_ for the next
    // call. The chunks "ab" and "c\nd" write the line "abc" and leave "d" waiting.
    void feed(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\n')
                flush_line();
            else
                line_ += data[i];
        }
    }
    void finish() {
        // Text after the last newline would be lost without this call. Output that ends in a
        // newline leaves nothing here and gains no extra blank line.
        if (!line_.empty()) flush_line();
    }

private:
    void flush_line() {
        // Lines ending in "\r\n" are cut at the "\n", which leaves one "\r" behind. An empty line
        // is still written, so blank lines in the output survive.
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        qz_write_terminal(line_, false);
        line_.clear();
    }
    std::string line_;
};

bool write_whole_file(const std::string& path, const std::string& data) {
    // Binary mode keeps the bytes as they are; text mode would change newlines on Windows.
    std::FILE* f = qz_os_fopen(path, "wb");
    if (!f) return false;
    bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes
    // buffered data, so a full disk may show up only here.
    return std::fclose(f) == 0 && written;
}

// The source is copied beside a generated project file, because the project is what dotnet is told
// to run. The SDK takes in the .cs files of the project folder by default, so the project text
// lists none.
bool prepare_csharp_project(const std::string& source, const std::string& folder, const std::string& project) {
    std::string program;
    if (!qz_os_read_file(source, &program, nullptr)) return false;
    return write_whole_file(qz_join_path(folder, "Program.cs"), program) &&
           write_whole_file(project, CSHARP_PROJECT_TEXT);
}

bool run_csharp_with_dotnet(const std::string& dotnet, const std::string& source, qz_error& err) {
    std::string folder;
    if (!qz_os_temp_dir(&folder)) return fail(err, "Could not create a temporary C# project directory");
    std::string project = qz_join_path(folder, "Quazelle.csproj");
    bool ok = false;
    // A failed preparation falls through instead of returning, so that the folder is still removed
    // below.
    if (!prepare_csharp_project(source, folder, project)) {
        fail(err, "Could not prepare the temporary C# project");
    } else {
        int code = 0;
        // dotnet run both builds and starts the program, so a compile error and a non-zero exit of
        // the program give the same kind of message, naming dotnet.
        bool ran = qz_os_run_process({dotnet, "run", "--project", project, "--configuration", "Release"}, &code);
        ok = process_result("dotnet", source, ran, code, err);
    }
    qz_os_remove_tree(folder);
    return ok;
}

#ifndef _WIN32
// Linux distributions seldom package dotnet but do package Mono's C# compiler
// and runtime, which the runner falls back to.
struct mono_tools {
    std::string compiler;  // mcs
    std::string runtime;   // mono
};

// Mono is usable only with both parts: mcs without mono counts as not found.
bool find_mono(mono_tools* tools) {
    return qz_os_find_executable("mcs", &tools->compiler) && qz_os_find_executable("mono", &tools->runtime);
}

// Compiles the source into a temporary folder and runs the program with Mono;
// the compiler's diagnostics go straight to the console.
bool run_csharp_with_mono(const mono_tools& tools, const std::string& source, qz_error& err) {
    std::string folder;
    if (!qz_os_temp_dir(&folder)) return fail(err, "Could not create a temporary C# project directory");
    std::string program = qz_join_path(folder, "Program.exe");
    int code = 0;
    bool ran = qz_os_run_process({tools.compiler, "-out:" + program, source}, &code);
    bool ok = process_result("mcs", source, ran, code, err);
    // The program starts only after a successful compile. The tool name in the message, mcs or
    // mono, tells which of the two steps failed.
    if (ok) {
        ran = qz_os_run_process({tools.runtime, program}, &code);
        ok = process_result("mono", source, ran, code, err);
    }
    qz_os_remove_tree(folder);
    return ok;
}
#endif

bool launch_document(const std::string& path, qz_error& err) { return qz_launch_path(path, err); }

// The extension includes its dot and is matched against the end of the path. run must fill err on
// failure, since the dispatcher does not read its result.
struct outside_handler {
    const char* extension;
    bool (*run)(const std::string& path, qz_error& err);
};

// Tested in order; the extension comparison ignores letter case.
const outside_handler OUTSIDE_HANDLERS[] = {
    {".cs", qz_execute_csharp_file},  {".cpp", qz_execute_cpp_file}, {".cc", qz_execute_cpp_file},
    {".cxx", qz_execute_cpp_file},    {".json", launch_document},    {".html", launch_document},
    {".htm", launch_document},        {".css", launch_document},     {".py", qz_execute_python_file},
    {".pyw", qz_execute_python_file},
};

}  // namespace

// True means the extension was claimed, even when the run failed, so callers must look at err.
// "Build.CPP" goes to the C++ handler; "tool.qz" matches nothing, and false comes back with err
// untouched.
bool qz_run_outside_file(qz_error& err, qz_interpreter*, const std::string& path) {
    for (const outside_handler& handler : OUTSIDE_HANDLERS) {
        if (!qz_ends_with_ci(path, handler.extension)) continue;
        // The handlers write err only on failure, so an old error left in it would pass for
        // theirs.
        qz_error_ok(err);
        handler.run(path, err);
        // Ctrl-C ended the program together with the statement: report that, not its exit status.
        if (err.failed()) qz_take_interrupt(err);
        return true;
    }
    return false;
}

bool qz_launch_path(const std::string& path, qz_error& err) {
    std::string abs = qz_os_abspath(path);
    // Only existence is asked for, so a folder passes, unlike in the source handlers.
    if (!qz_os_stat(abs).exists)
        return fail(err, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "File does not exist: %s", abs.c_str()));
    // The path travels as one argument to the opener; no command interpreter
    // reads it, so characters such as %, ^ or & in a name stay literal.
    if (!qz_os_open_document(abs))
        return fail(err, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "Could not launch '%s'", abs.c_str()));
    return true;
}

bool qz_execute_python_file(const std::string& path, qz_error& err) {
    std::string abs = qz_os_abspath(path);
    qz_file_status st = qz_os_stat(abs);
    if (!st.exists || st.is_dir)
        return fail(err, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "Python file does not exist: %s", abs.c_str()));
    std::string program;
    bool found = false;
    for (const char* name : PYTHON_PROGRAMS)
        if ((found = qz_os_find_executable(name, &program))) break;
    if (!found) return fail(err, "Could not start Python subprocess (ensure python is in PATH)");
    line_copier copier;
    int code = 1;
    bool pipe_failed = false;
    // The output arrives in chunks through the copier. finish comes before the checks below, so
    // that the last line printed ahead of a failure still appears.
    bool ran = qz_os_run_process_piped(
        {program, abs}, [&copier](const char* data, size_t size) { copier.feed(data, size); }, &code, &pipe_failed);
    copier.finish();
    if (!ran)
        return fail(err, pipe_failed ? "Could not create pipe for Python subprocess"
                                     : "Could not start Python subprocess (ensure python is in PATH)");
    if (code == 0) return true;
    return fail(err, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "Python file '%s' exited with status %lu", abs.c_str(),
                                   exit_code_text(code)));
}

bool qz_execute_csharp_file(const std::string& path, qz_error& err) {
    std::string source;
    if (!validate_native_source(path, "C#", &source, err)) return false;
    std::string dotnet;
    // Mono is tried only when dotnet is not found; a build that fails under dotnet does not fall
    // back to it.
    if (qz_os_find_executable(DOTNET_PROGRAM, &dotnet)) return run_csharp_with_dotnet(dotnet, source, err);
#ifndef _WIN32
    mono_tools mono;
    if (find_mono(&mono)) return run_csharp_with_mono(mono, source, err);
#endif
    return fail(err, CSHARP_TOOLS_MISSING);
}

bool qz_execute_cpp_file(const std::string& path, qz_error& err) {
    std::string source;
    if (!validate_native_source(path, "C++", &source, err)) return false;
    const compiler_choice* compiler = nullptr;
    std::string program;
    for (const compiler_choice& choice : CPP_COMPILERS) {
        if (qz_os_find_executable(choice.program, &program)) {
            compiler = &choice;
            break;
        }
    }
    if (!compiler) return fail(err, "Could not find g++, clang++, or cl.exe in PATH");
    // cl takes its own option style and writes an object file as well, hence the second temporary
    // path; without /Fo that file would land in the working directory.
    bool is_cl = std::strcmp(compiler->tool, "cl") == 0;
    std::string exe, obj;
    if (!qz_os_temp_path("exe", &exe) || (is_cl && !qz_os_temp_path("obj", &obj)))
        return fail(err, "Could not create temporary output paths for C++ compilation");
    std::vector<std::string> compile =
        is_cl ? std::vector<std::string>{program, "/nologo", "/O2", source, "/Fe:" + exe, "/Fo:" + obj}
              : std::vector<std::string>{program, "-std=c++17", "-O2", source, "-o", exe};
    int code = 0;
    bool ran = qz_os_run_process(compile, &code);
    bool ok = process_result(compiler->tool, source, ran, code, err);
    if (ok) {
        // ran and code are reused for the program's own run, so a failure from here on is reported
        // as the compiled program's and not the compiler's.
        ran = qz_os_run_process({exe}, &code);
        ok = process_result("compiled C++ program", source, ran, code, err);
    }
    // Reached after a failed compile too. obj is empty unless cl was used.
    qz_os_remove_file(exe, nullptr);
    if (!obj.empty()) qz_os_remove_file(obj, nullptr);
    return ok;
}
