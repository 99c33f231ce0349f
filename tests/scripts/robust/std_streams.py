#!/usr/bin/env python3
"""Standard streams the program cannot trust: missing at start (the first file a
script opens must not take their place) and failing writes (a full disk, a
closed pipe with SIGPIPE ignored), which end the program with status 1 and a
message on standard error.

Usage: std_streams.py QUAZELLE
"""
import os
import signal
import subprocess
import sys
import tempfile

# A script writing to a file it opened, then using the closed stream.
WRITE_LOG = """f = open_file("log.txt", "w")
write_text(f, "data")
say "to the terminal"
close_file(f)
say 1 / 0
"""
# An error reported while the file is still open.
FAIL_WITH_LOG_OPEN = """f = open_file("log.txt", "w")
write_text(f, "data")
say "to the terminal"
say 1 / 0
"""
READ_INPUT = """f = open_file("input.txt", "r")
answer = ask("name? ")
close_file(f)
write_text("answer.txt", "[" + answer + "]")
"""
MANY_LINES = 'repeat 200000 times say "0123456789012345678901234567890123456789" end\n'


def run(binary, scratch, script, close=(), stdout=subprocess.PIPE, ignore_sigpipe=False):
    path = os.path.join(scratch, "case.qz")
    with open(path, "w") as f:
        f.write(script)

    def prepare():
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        for fd in close:
            os.close(fd)

    env = dict(os.environ, NO_COLOR="1")
    return subprocess.Popen([binary, path], stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                            cwd=scratch, env=env, preexec_fn=prepare)


def file_text(scratch, name):
    with open(os.path.join(scratch, name)) as f:
        return f.read()


def closed_stdout(binary, scratch):
    p = run(binary, scratch, WRITE_LOG, close=(1,))
    _, err = p.communicate(timeout=60)
    assert p.returncode == 1, p.returncode
    assert file_text(scratch, "log.txt") == "data", file_text(scratch, "log.txt")
    assert err.startswith(b"Runtime Error: Division by zero"), err


def closed_stderr(binary, scratch):
    p = run(binary, scratch, FAIL_WITH_LOG_OPEN, close=(2,))
    out, _ = p.communicate(timeout=60)
    assert p.returncode == 1, p.returncode
    assert file_text(scratch, "log.txt") == "data", file_text(scratch, "log.txt")
    assert out == b"to the terminal\n", out


def closed_stdin(binary, scratch):
    with open(os.path.join(scratch, "input.txt"), "w") as f:
        f.write("secret\n")
    p = run(binary, scratch, READ_INPUT, close=(0,))
    p.communicate(timeout=60)
    assert p.returncode == 0, p.returncode
    assert file_text(scratch, "answer.txt") == "[]", file_text(scratch, "answer.txt")


def full_disk(binary, scratch):
    with open("/dev/full", "wb") as full:
        p = run(binary, scratch, 'say "hello"\nsay "again"\n', stdout=full)
        _, err = p.communicate(timeout=60)
    assert p.returncode == 1, p.returncode
    assert err == b"Could not write to standard output: " + os.strerror(28).encode() + b"\n", err


def closed_pipe(binary, scratch):
    p = run(binary, scratch, MANY_LINES, ignore_sigpipe=True)
    p.stdout.read(100)
    p.stdout.close()
    err = p.stderr.read()
    p.wait(timeout=60)
    assert p.returncode == 1, p.returncode
    assert err == b"Could not write to standard output: " + os.strerror(32).encode() + b"\n", err


def main():
    binary = os.path.abspath(sys.argv[1])
    failures = 0
    for check in (closed_stdout, closed_stderr, closed_stdin, full_disk, closed_pipe):
        with tempfile.TemporaryDirectory(prefix="qzstd") as scratch:
            try:
                check(binary, scratch)
                print(f"ok   {check.__name__}")
            except (AssertionError, OSError, subprocess.TimeoutExpired) as e:
                failures += 1
                print(f"FAIL {check.__name__}: {e!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
