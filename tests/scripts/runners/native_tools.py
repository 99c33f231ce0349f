#!/usr/bin/env python3
"""Checks of outside tools that a golden case cannot hold.

Usage: native_tools.py QUAZELLE CHECK

  csharp               C# files through dotnet: output, a non-zero exit status,
                       and the temporary project removed afterwards. dotnet is
                       often not installed, so the check is skipped then.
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


def run_quazelle(binary, files, args):
    """Runs quazelle in a scratch folder holding `files`; returns the result and
    the names left in the folder that TMPDIR points at."""
    scratch = tempfile.mkdtemp(prefix="qztools")
    try:
        temp = os.path.join(scratch, "tmp")
        os.mkdir(temp)
        for name, text in files.items():
            with open(os.path.join(scratch, name), "w") as f:
                f.write(text)
        env = dict(os.environ, NO_COLOR="1", TMPDIR=temp)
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


def check_csharp(binary):
    if not shutil.which("dotnet"):
        print("SKIPPED: dotnet is not on the search path, so C# files cannot run here")
        return SKIP
    failures = []
    hello = 'System.Console.WriteLine("hello from C#");\n'
    proc, _, left = run_quazelle(binary, {"hello.cs": hello}, ["hello.cs"])
    expect(failures, "hello.cs status", proc.returncode, 0)
    expect(failures, "hello.cs output", "hello from C#" in proc.stdout.decode(errors="replace"), True)
    expect(failures, "hello.cs temporary project", left, [])

    failing = 'System.Console.WriteLine("about to return 2");\nreturn 2;\n'
    proc, scratch, left = run_quazelle(binary, {"exit2.cs": failing}, ["exit2.cs"])
    expect(failures, "exit2.cs status", proc.returncode, 1)
    source = os.path.join(scratch, "exit2.cs")
    expect(failures, "exit2.cs report", last_line(proc.stderr),
           f"Runtime Error: dotnet failed while running '{source}' (exit status 2)")
    expect(failures, "exit2.cs temporary project", left, [])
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
