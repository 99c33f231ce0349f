#!/usr/bin/env python3
"""Checks of outside tools that a golden case cannot hold.

Usage: native_tools.py QUAZELLE CHECK

  csharp               C# files through every real toolset present (dotnet, and
                       Mono's mcs and mono): output, the arguments the program
                       gets, a non-zero exit status, a compile error, the
                       example examples/hello.cs, and the temporary files
                       removed afterwards. Skipped when no toolset is present.
  cpp_compile_failure  a C++ file that does not compile. The compiler's own
                       diagnostics differ between versions, so only our report
                       (its last line), the exit status and the clean-up are
                       compared.

Exit status: 0 passed, 1 failed, 77 skipped because the tool is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run_quazelle(binary, files, args, extra_env=None):
    """Runs quazelle in a scratch folder holding `files`; returns the result and
    the names left in the folder that TMPDIR points at."""
    scratch = tempfile.mkdtemp(prefix="qztools")
    try:
        temp = os.path.join(scratch, "tmp")
        os.mkdir(temp)
        for name, text in files.items():
            with open(os.path.join(scratch, name), "w") as f:
                f.write(text)
        env = dict(os.environ, NO_COLOR="1", TMPDIR=temp, **(extra_env or {}))
        env.pop("TERM", None)
        proc = subprocess.run([binary] + args, cwd=scratch, env=env, capture_output=True, timeout=280)
        left = [n for n in os.listdir(temp) if n.startswith("qzs")]
        return proc, os.path.realpath(scratch), left
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def last_line(data):
    lines = [line for line in data.decode(errors="replace").splitlines() if line.strip()]
    return lines[-1] if lines else ""


def expect(failures, label, actual, wanted):
    if actual != wanted:
        failures.append(f"{label}:\n  expected {wanted!r}\n  actual   {actual!r}")


# C# sources for the csharp check, in the classic form that both dotnet and
# Mono's mcs compile.
CSHARP_HELLO = """using System;
class Hello {
    static void Main(string[] args) {
        Console.WriteLine("hello from C#");
        Console.WriteLine("arguments: " + args.Length);
    }
}
"""
CSHARP_EXIT2 = """class Exit2 {
    static int Main() {
        System.Console.WriteLine("about to return 2");
        return 2;
    }
}
"""
CSHARP_BROKEN = """class Broken {
    static void Main() { int number = "text"; }
}
"""
EXAMPLE_HELLO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples", "hello.cs")


def csharp_toolsets():
    """The real C# tools here, as (label, compiler name in reports, program name
    in reports, extra PATH folder). Mono runs from a folder that holds only mcs
    and mono, so that it is tested even where dotnet is installed too."""
    toolsets = []
    if shutil.which("dotnet"):
        toolsets.append(("dotnet", "dotnet", "dotnet", None))
    if shutil.which("mcs") and shutil.which("mono"):
        toolsets.append(("mono", "mcs", "mono", ["mcs", "mono"]))
    return toolsets


def check_csharp_with(binary, label, compiler, runtime, only_tools):
    failures = []
    bin_dir = None
    env = {}
    if only_tools:
        bin_dir = tempfile.mkdtemp(prefix="qztoolbin")
        for tool in only_tools:
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        env["PATH"] = bin_dir
    try:
        proc, _, left = run_quazelle(binary, {"hello.cs": CSHARP_HELLO}, ["hello.cs"], env)
        expect(failures, f"{label} hello.cs status", proc.returncode, 0)
        lines = proc.stdout.decode(errors="replace").splitlines()
        expect(failures, f"{label} hello.cs output", [l for l in lines if "hello" in l or "arguments" in l],
               ["hello from C#", "arguments: 0"])
        expect(failures, f"{label} hello.cs temporary files", left, [])

        proc, scratch, left = run_quazelle(binary, {"exit2.cs": CSHARP_EXIT2}, ["exit2.cs"], env)
        expect(failures, f"{label} exit2.cs status", proc.returncode, 1)
        expect(failures, f"{label} exit2.cs output", "about to return 2" in proc.stdout.decode(errors="replace"), True)
        source = os.path.join(scratch, "exit2.cs")
        expect(failures, f"{label} exit2.cs report", last_line(proc.stderr),
               f"Runtime Error: {runtime} failed while running '{source}' (exit status 2)")
        expect(failures, f"{label} exit2.cs temporary files", left, [])

        # The compiler's own diagnostic reaches the console, then our report names the compiler.
        proc, scratch, left = run_quazelle(binary, {"broken.cs": CSHARP_BROKEN}, ["broken.cs"], env)
        expect(failures, f"{label} broken.cs status", proc.returncode, 1)
        expect(failures, f"{label} broken.cs diagnostic", b"CS0029" in proc.stdout + proc.stderr, True)
        source = os.path.join(scratch, "broken.cs")
        expect(failures, f"{label} broken.cs report", last_line(proc.stderr),
               f"Runtime Error: {compiler} failed while running '{source}' (exit status 1)")
        expect(failures, f"{label} broken.cs temporary files", left, [])

        proc, _, left = run_quazelle(binary, {}, [os.path.realpath(EXAMPLE_HELLO)], env)
        expect(failures, f"{label} examples/hello.cs status", proc.returncode, 0)
        lines = proc.stdout.decode(errors="replace").splitlines()
        expect(failures, f"{label} examples/hello.cs output", [l for l in lines if l.startswith("Hello from")],
               [f"Hello from C#, line {n}" for n in (1, 2, 3)])
        expect(failures, f"{label} examples/hello.cs temporary files", left, [])
    finally:
        if bin_dir:
            shutil.rmtree(bin_dir, ignore_errors=True)
    return failures


def check_csharp(binary):
    toolsets = csharp_toolsets()
    if not toolsets:
        print("SKIPPED: neither dotnet nor mcs and mono are on the search path, so C# files cannot run here")
        return SKIP
    failures = []
    for toolset in toolsets:
        failures += check_csharp_with(binary, *toolset)
    return report(failures)


def check_cpp_compile_failure(binary):
    tool = next((name for name in ("g++", "clang++") if shutil.which(name)), None)
    if not tool:
        print("SKIPPED: neither g++ nor clang++ is on the search path")
        return SKIP
    failures = []
    broken = "int main() { return undefined_name; }\n"
    proc, scratch, left = run_quazelle(binary, {"broken.cpp": broken}, ["broken.cpp"])
    expect(failures, "status", proc.returncode, 1)
    source = os.path.join(scratch, "broken.cpp")
    expect(failures, "report", last_line(proc.stderr),
           f"Runtime Error: {tool} failed while running '{source}' (exit status 1)")
    expect(failures, "standard output", proc.stdout, b"")
    expect(failures, "temporary program", left, [])
    return report(failures)


def report(failures):
    for failure in failures:
        print(failure)
    return 1 if failures else 0


CHECKS = {"csharp": check_csharp, "cpp_compile_failure": check_cpp_compile_failure}

if __name__ == "__main__":
    sys.exit(CHECKS[sys.argv[2]](os.path.abspath(sys.argv[1])))
