#!/usr/bin/env python3
"""Peak memory of compiling and running big scripts.

Generates scripts of about SIZE megabytes (10 unless told) in several shapes
of ordinary code and prints, for each, the peak resident memory of:
- compile: the whole script inside `if false then ... end`, so it is read,
  lexed and parsed but none of it runs; being one statement, it also holds
  all its tokens until the end;
- run: the script itself, which does little (assignments, definitions, one
  big list); the tokens of each finished statement are let go while parsing.
The ratio is the peak over the script's size; an empty script's peak is shown
for scale. Peaks come from qz_peak_rss beside the quazelle build.

Usage: script_memory.py QUAZELLE [--size MB] [SHAPE ...]
"""
import os
import subprocess
import sys
import tempfile


def small_statements(i):
    return (f"count_{i % 97} = {i}\n"
            f"total = count_{i % 97} + 1\n"
            f"if total > {i} then name = \"item {i}\" else name = \"none\" end\n")


def long_expressions(i):
    terms = " + ".join(f"a_{k} * {k + i}" for k in range(40))
    return f"a_{i % 40} = {i}\nvalue = ({terms}) / 2 - {i}\n"


def big_lists(i):
    return "numbers = [" + ", ".join(str(i * 100 + k) for k in range(2000)) + "]\n"


def many_functions(i):
    return (f"make helper_{i}(low, high) do\n"
            f"    if low > high then\n"
            f"        return low - high\n"
            f"    end\n"
            f"    say \"helper {i}: {{low}} and {{high}}\"\n"
            f"    return [low, high, {i}]\n"
            f"end\n")


SHAPES = {
    "small statements": small_statements,
    "long expressions": long_expressions,
    "big lists": big_lists,
    "many functions": many_functions,
}


def script_of(shape, size):
    pieces, total, i = [], 0, 0
    while total < size:
        piece = SHAPES[shape](i)
        pieces.append(piece)
        total += len(piece)
        i += 1
    return "".join(pieces)


def long_expressions_setup():
    return "".join(f"a_{k} = {k}\n" for k in range(40))


def peak_kb(peak_rss, quazelle, path):
    with tempfile.NamedTemporaryFile() as peak:
        proc = subprocess.run([peak_rss, peak.name, quazelle, path], capture_output=True)
        if proc.returncode != 0:
            sys.exit(f"{path} failed ({proc.returncode}):\n{proc.stderr.decode(errors='replace')[:2000]}")
        return int(open(peak.name).read())


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    quazelle = os.path.abspath(args.pop(0))
    size_mb = 10.0
    if args[:1] == ["--size"]:
        size_mb = float(args[1])
        args = args[2:]
    shapes = args or list(SHAPES)
    peak_rss = os.path.join(os.path.dirname(quazelle), "bench", "qz_peak_rss")
    if not os.path.exists(peak_rss):
        sys.exit(f"{peak_rss} is missing: build the qz_peak_rss target first")
    size = int(size_mb * 1_000_000)
    with tempfile.TemporaryDirectory() as folder:
        empty = os.path.join(folder, "empty.qz")
        open(empty, "w").close()
        print(f"empty script: {peak_kb(peak_rss, quazelle, empty) / 1024:.0f} MB peak")
        print(f"{'shape':<18} {'script MB':>9} {'compile MB':>10} {'x':>5} {'run MB':>8} {'x':>5}")
        for shape in shapes:
            body = script_of(shape, size)
            if shape == "long expressions":
                body = long_expressions_setup() + body
            run = os.path.join(folder, "run.qz")
            with open(run, "w") as f:
                f.write(body)
            compile_only = os.path.join(folder, "compile.qz")
            with open(compile_only, "w") as f:
                f.write("if false then\n" + body + "end\n")
            compile_kb = peak_kb(peak_rss, quazelle, compile_only)
            run_kb = peak_kb(peak_rss, quazelle, run)
            mb = len(body) / 1e6
            print(f"{shape:<18} {mb:>9.1f} {compile_kb / 1024:>10.0f} {compile_kb / 1024 / mb:>5.0f}"
                  f" {run_kb / 1024:>8.0f} {run_kb / 1024 / mb:>5.0f}", flush=True)


if __name__ == "__main__":
    main()
