#!/usr/bin/env python3
"""Scripts run under a limit on address space: running out of memory is a
runtime error (caught by `try`, ending only the statement in the shell), deep
legal recursion still works, and no case ends by a signal.

Usage: memory_limits.py QUAZELLE SANITIZED
Exits 77 (skipped) when SANITIZED is true: sanitizers reserve far more address
space than any limit here allows.
"""
import os
import resource
import subprocess
import sys
import tempfile

MB = 1 << 20

FILL = """make fill() do
  xs = []
  while true do append(xs, [1]) end
end
"""


class Holding(str):
    """An expected standard output given by a part it must hold."""


# name, address-space limit in MB, script (None: the shell reads `stdin`),
# stdin, expected stdout (None: not compared), text expected in stderr, status
CASES = [
    ("recursion 9999 deep", 256, """make f(n) do
  if n == 0 then return 0 end
  return 1 + f(n - 1)
end
say f(9999)
""", "", "9999\n", "", 0),
    ("try catches running out of memory", 256, FILL + """try fill() catch e say "caught: " + e end
say "after"
fill()
say "not reached"
""", "", "caught: Out of memory\nafter\n", "Runtime Error: Out of memory\nFile ", 1),
    ("memory held to the end", 256, "xs = []\nwhile true do append(xs, [1]) end\n", "", "", "Out of memory", 1),
    # The statement of a one-statement `if` branch is the innermost one, not the `if`.
    ("running out of memory in an if's branch", 256, 'say 1\nif true then\n  s = "abcdefghij" * 100000000\nend\n',
     "", "1\n", "case.qz, line 3\n", 1),
    ("for ch in a 10 MB text", 256, """s = "abcdefghij" * 1000000
n = 0
for ch in s do n += 1 end
say n
""", "", "10000000\n", "", 0),
    ("the shell goes on after running out of memory", 256, None,
     FILL + "fill()\nsay \"next\"\n", Holding(">>> next\n"), "Runtime Error: Out of memory", 0),
    ("too little memory for the stack", 128, "say 1\n", "", "",
     "Not enough memory to start: could not reserve a 64 MB stack\n", 1),
]


def run(binary, limit_mb, script, stdin):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit_mb * MB, limit_mb * MB))

    with tempfile.TemporaryDirectory(prefix="qzmem") as scratch:
        args = [binary]
        if script is not None:
            path = os.path.join(scratch, "case.qz")
            with open(path, "w") as f:
                f.write(script)
            args.append(path)
        env = dict(os.environ, NO_COLOR="1")
        return subprocess.run(args, input=stdin.encode(), capture_output=True, cwd=scratch, env=env,
                              preexec_fn=limit, timeout=120)


def main():
    binary, sanitized = os.path.abspath(sys.argv[1]), sys.argv[2].upper() in ("1", "ON", "TRUE", "YES")
    if sanitized:
        print("skipped: sanitizers do not run under a limit on address space")
        return 77
    failures = 0
    for name, limit_mb, script, stdin, out, err, status in CASES:
        result = run(binary, limit_mb, script, stdin)
        stdout, stderr = result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")
        problems = []
        if result.returncode != status:
            problems.append(f"status {result.returncode}, expected {status}")
        if isinstance(out, Holding) and out not in stdout:
            problems.append(f"stdout {stdout!r}, expected to hold {out!r}")
        elif out is not None and not isinstance(out, Holding) and stdout != out:
            problems.append(f"stdout {stdout!r}, expected {out!r}")
        if err not in stderr or (not err and stderr):
            problems.append(f"stderr {stderr!r}, expected to hold {err!r}")
        if problems:
            failures += 1
            print(f"FAIL {name} (limit {limit_mb} MB): " + "; ".join(problems))
        else:
            print(f"ok   {name}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
