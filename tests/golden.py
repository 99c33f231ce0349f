#!/usr/bin/env python3
"""Golden script test runner.

Usage: golden.py QUAZELLE CASE.qz

A case states what it expects in one of two ways.

Inline, in the script itself (the form for new cases):
  say 1 + 1         # expect: 2
  say "a"
  # expect: a
  # expect error: Runtime Error: Division by zero
Every `# expect: TEXT` comment, wherever it stands on its line, adds the line
TEXT to the expected standard output, in the order of the script; every
`# expect error: TEXT` adds a line to the expected standard error (the error
report, line by line: an empty TEXT is an empty line). One space after the
colon is dropped; the rest of the line is kept as it is. The expected exit
status is 1 when there is an `# expect error:` line and 0 otherwise (a
CASE.status file overrides it). An inline case has no CASE.out or CASE.err.

In files beside CASE.qz (the form for shell and terminal sessions, whose
output does not follow the script line by line):
  CASE.out     expected standard output (absent: empty)
  CASE.err     expected standard error (absent: empty)
  CASE.status  expected exit status (absent: 0)
and optionally:
  CASE.in      standard input fed to the program (absent: empty input)
  CASE.args    the command-line arguments, one per line (absent: CASE.qz alone;
               an empty file: no arguments, which starts the interactive shell)
  CASE.env     extra environment lines NAME=VALUE (NAME= unsets NAME)
  CASE.files/  fixture files copied into the scratch folder

Both forms may use the inputs below. The case runs in a fresh scratch folder holding a copy of CASE.qz (and the
fixtures), with NO_COLOR=1. Occurrences of the scratch folder's path in the
output are written as {tmp}. With QZ_GOLDEN_UPDATE=1 the expected files are
rewritten from the actual results instead of compared (inline cases are
left as they are: their expectations are written by hand).

QZ_GOLDEN_LAUNCHER, when set, is a command put in front of QUAZELLE (the Wine
runs of the Windows program use it).
"""
import difflib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


INLINE_MARK = re.compile(rb"# expect( error)?:(.*)$")


def inline_expectations(script):
    """The (stdout, stderr) a script expects through its `# expect` comments,
    or None when it has none."""
    streams = {b"out": [], b"err": []}
    found = False
    for line in script.splitlines():
        match = INLINE_MARK.search(line.rstrip(b"\r"))
        if not match:
            continue
        found = True
        text = match.group(2)
        if text.startswith(b" "):
            text = text[1:]
        streams[b"err" if match.group(1) else b"out"].append(text + b"\n")
    if not found:
        return None
    return b"".join(streams[b"out"]), b"".join(streams[b"err"])


def expected_results(case, inline):
    """The standard output, error and status a case expects, from its inline
    comments or its .out/.err/.status files; None when it has both forms."""
    base = case[:-3]
    if inline is None:
        return {"out": read(base + ".out"), "err": read(base + ".err"),
                "status": read(base + ".status", b"0\n").strip() + b"\n"}
    if os.path.exists(base + ".out") or os.path.exists(base + ".err"):
        return None
    default_status = b"1\n" if inline[1] else b"0\n"
    return {"out": inline[0], "err": inline[1],
            "status": read(base + ".status", default_status).strip() + b"\n"}


def print_expected(cases):
    """`golden.py --expected CASE.qz...`: each case's expectations as JSON, for
    runners of the same cases elsewhere (the web playground's tests)."""
    result = {}
    for case in cases:
        expected = expected_results(case, inline_expectations(read(case)))
        if expected is not None:
            result[case] = {key: value.decode("utf-8", "replace") for key, value in expected.items()}
    json.dump(result, sys.stdout)
    return 0


def main():
    if sys.argv[1] == "--expected":
        return print_expected(sys.argv[2:])
    binary, case = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    base = case[:-3]
    name = os.path.basename(case)

    env = dict(os.environ)
    env["NO_COLOR"] = "1"
    env.pop("TERM", None)
    for line in read(base + ".env").decode().splitlines():
        if "=" in line:
            key, value = line.split("=", 1)
            if value:
                env[key] = value
            else:
                env.pop(key, None)

    args_file = base + ".args"
    if os.path.exists(args_file):
        args = [a for a in read(args_file).decode().splitlines()]
    else:
        args = [name]

    scratch = tempfile.mkdtemp(prefix="qzgolden")
    try:
        shutil.copy(case, os.path.join(scratch, name))
        fixtures = base + ".files"
        if os.path.isdir(fixtures):
            shutil.copytree(fixtures, scratch, dirs_exist_ok=True)
        try:
            launcher = shlex.split(os.environ.get("QZ_GOLDEN_LAUNCHER", ""))
            proc = subprocess.run(launcher + [binary] + args, cwd=scratch, env=env, input=read(base + ".in"),
                                  capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            print(f"{name}: timed out")
            return 1
        real = os.path.realpath(scratch).encode()
        def norm(data):
            data = data.replace(real, b"{tmp}")
            return data.replace(scratch.encode(), b"{tmp}")
        actual = {"out": norm(proc.stdout), "err": norm(proc.stderr),
                  "status": str(proc.returncode).encode() + b"\n"}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    inline = inline_expectations(read(case))
    expected = expected_results(case, inline)
    if expected is None:
        print(f"{name}: expects inline and in .out/.err files; keep one form")
        return 1

    if os.environ.get("QZ_GOLDEN_UPDATE") == "1":
        if inline is not None:
            return 0
        for key in ("out", "err"):
            path = f"{base}.{key}"
            if actual[key]:
                with open(path, "wb") as f:
                    f.write(actual[key])
            elif os.path.exists(path):
                os.remove(path)
        status_path = base + ".status"
        if actual["status"] != b"0\n":
            with open(status_path, "wb") as f:
                f.write(actual["status"])
        elif os.path.exists(status_path):
            os.remove(status_path)
        return 0

    failed = False
    for key in ("out", "err", "status"):
        if actual[key] != expected[key]:
            failed = True
            print(f"--- {name}: standard {key} differs" if key != "status" else f"--- {name}: exit status differs")
            exp = expected[key].decode(errors="replace").splitlines(keepends=True)
            act = actual[key].decode(errors="replace").splitlines(keepends=True)
            sys.stdout.writelines(difflib.unified_diff(exp, act, "expected", "actual"))
            print()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
