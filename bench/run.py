#!/usr/bin/env python3
"""Runs each program of bench/programs/ in Quazelle, Python 3 and Lua 5.4 and
prints the time ratios quazelle/python3 and quazelle/lua with their geometric
means. Each program runs several times; the best time counts. The peers'
real interpreter binaries are timed (not wrapper scripts on the path).

Usage: run.py QUAZELLE [--repeat N] [NAME ...]
"""
import math
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, "programs")


def best_time(cmd, repeat):
    best, output = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        proc = subprocess.run(cmd, capture_output=True, cwd=PROGRAMS)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed:\n{proc.stderr.decode(errors='replace')}")
        output = proc.stdout
        best = elapsed if best is None else min(best, elapsed)
    return best, output


def lua_binary():
    for name in ("lua5.4", "lua"):
        path = shutil.which(name)
        if path:
            return os.path.realpath(path)
    return None


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    quazelle = os.path.abspath(args.pop(0))
    repeat = 3
    if "--repeat" in args:
        i = args.index("--repeat")
        repeat = int(args[i + 1])
        del args[i:i + 2]
    names = args or sorted(f[:-3] for f in os.listdir(PROGRAMS) if f.endswith(".qz"))
    python = os.path.realpath(sys.executable)
    lua = lua_binary()

    print(f"{'benchmark':<10} {'quazelle':>9} {'python3':>9} {'lua5.4':>9} {'q/py':>7} {'q/lua':>7}")
    py_ratios, lua_ratios = [], []
    for name in names:
        q_time, q_out = best_time([quazelle, name + ".qz"], repeat)
        p_time, p_out = best_time([python, name + ".py"], repeat)
        if q_out.split() != p_out.split():
            print(f"{name}: outputs differ\n quazelle: {q_out!r}\n python3: {p_out!r}")
        py_ratios.append(q_time / p_time)
        l_text, lua_text = "-", "-"
        if lua:
            l_time, _ = best_time([lua, name + ".lua"], repeat)
            lua_ratios.append(q_time / l_time)
            l_text, lua_text = f"{l_time:.3f}", f"{q_time / l_time:.2f}"
        print(f"{name:<10} {q_time:>9.3f} {p_time:>9.3f} {l_text:>9} {q_time / p_time:>7.2f} {lua_text:>7}")

    def geomean(xs):
        return math.exp(sum(math.log(x) for x in xs) / len(xs)) if xs else float("nan")

    print(f"{'geomean':<10} {'':>9} {'':>9} {'':>9} {geomean(py_ratios):>7.2f} "
          f"{geomean(lua_ratios) if lua_ratios else float('nan'):>7.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
