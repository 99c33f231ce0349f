#!/usr/bin/env python3
"""Runs the benchmark programs in Quazelle, Python 3 and Lua 5.4 and prints
time and peak-memory ratios.

- programs/: fixed-size programs; each runs several times, the best time counts.
- scaling/: workloads that take their size as the first script argument; each
  runs at three sizes a decade apart, and the table adds each interpreter's
  growth exponent between neighbouring sizes (1.0 is linear, 2.0 quadratic),
  so a hidden quadratic cost shows however fast the machine. A second table
  takes each interpreter's start-up (an empty program) off its times first.

The peers' real interpreter binaries are timed (not wrapper scripts on the
path). Peak memory is each program's maximum resident set size, taken by
qz_peak_rss (bench/peak_rss.cpp) from the quazelle build.

Usage: run.py QUAZELLE [--repeat N] [--quick] [NAME ...]
  --quick  runs the scaling workloads at their two smaller sizes only
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAMS = os.path.join(HERE, "programs")
SCALING = os.path.join(HERE, "scaling")
PEAK_RSS = None  # the qz_peak_rss tool beside the quazelle build

# Smallest size of each scaling workload; the others are 10x and 100x.
BASE_SIZES = {
    "grid": 100,
    "watched_append": 1000,
    "shared": 1000,
    "drop_objects": 10000,
    "drop_closures": 10000,
    "kept_objects": 3000,
    "text_append": 3000,
    "file_lines": 3000,
}


def run_once(cmd, cwd):
    """(seconds, peak resident kilobytes, stdout) of one run."""
    with tempfile.NamedTemporaryFile() as peak:
        start = time.perf_counter()
        proc = subprocess.run([PEAK_RSS, peak.name] + cmd, cwd=cwd, capture_output=True)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            raise RuntimeError(f"{' '.join(cmd)} failed:\n{proc.stderr.decode(errors='replace')}")
        return elapsed, int(open(peak.name).read()), proc.stdout


def best_run(cmd, cwd, repeat):
    runs = [run_once(cmd, cwd) for _ in range(repeat)]
    return min(r[0] for r in runs), max(r[1] for r in runs), runs[-1][2]


def lua_binary():
    for name in ("lua5.4", "lua"):
        path = shutil.which(name)
        if path:
            return os.path.realpath(path)
    return None


def geomean(xs):
    return math.exp(sum(math.log(x) for x in xs) / len(xs)) if xs else float("nan")


def exponent(t_small, t_big, factor=10):
    # Timings under a few milliseconds are mostly start-up: they say nothing of growth.
    return math.log(max(t_big, 1e-3) / max(t_small, 1e-3)) / math.log(factor)


def start_up_times(interpreters, repeat):
    """Each interpreter's best time for an empty program: {label: seconds}."""
    with tempfile.TemporaryDirectory() as folder:
        times = {}
        for label, binary, ext in interpreters:
            open(os.path.join(folder, "empty" + ext), "w").close()
            times[label] = best_run([binary, "empty" + ext], folder, repeat)[0]
        return times


def print_growth(title, growth, labels, start_up=None):
    """One exponent per step between sizes; with `start_up`, of the time each run spent past it."""
    print(f"{title:<22} " + " ".join(f"{label:>11}" for label in labels))
    for name, times in growth:
        cells = []
        for label in labels:
            base = start_up[label] if start_up else 0.0
            steps = [exponent(a[label] - base, b[label] - base) for a, b in zip(times, times[1:])]
            cells.append("/".join(f"{e:.1f}" for e in steps))
        print(f"{name:<22} " + " ".join(f"{c:>11}" for c in cells))


class Table:
    def __init__(self, peers):
        self.peers = peers  # [(label, binary, extension)]
        self.time_ratios = {label: [] for label, _, _ in peers}
        self.mem_ratios = {label: [] for label, _, _ in peers}

    def header(self, first):
        cols = f"{first:<22} {'qz s':>8} {'qz MB':>7}"
        for label, _, _ in self.peers:
            cols += f" {label + ' s':>8} {'t/' + label:>7} {'m/' + label:>7}"
        return cols

    def row(self, title, quazelle, cwd, script, extra, repeat):
        q_time, q_kb, q_out = best_run([quazelle, script + ".qz"] + extra, cwd, repeat)
        line = f"{title:<22} {q_time:>8.3f} {q_kb / 1024:>7.1f}"
        times = {"qz": q_time}
        for label, binary, ext in self.peers:
            p_time, p_kb, p_out = best_run([binary, script + ext] + extra, cwd, repeat)
            if label == "py" and q_out.split() != p_out.split():
                print(f"{title}: outputs differ\n quazelle: {q_out!r}\n python3: {p_out!r}")
            self.time_ratios[label].append(q_time / p_time)
            self.mem_ratios[label].append(q_kb / p_kb)
            line += f" {p_time:>8.3f} {q_time / p_time:>7.2f} {q_kb / p_kb:>7.2f}"
            times[label] = p_time
        print(line, flush=True)
        return times

    def footer(self):
        line = f"{'geomean':<22} {'':>8} {'':>7}"
        for label, _, _ in self.peers:
            line += f" {'':>8} {geomean(self.time_ratios[label]):>7.2f} {geomean(self.mem_ratios[label]):>7.2f}"
        print(line)


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    quazelle = os.path.abspath(args.pop(0))
    global PEAK_RSS
    PEAK_RSS = os.path.join(os.path.dirname(quazelle), "bench", "qz_peak_rss")
    if not os.path.exists(PEAK_RSS):
        print(f"{PEAK_RSS} is missing: build the qz_peak_rss target first")
        return 2
    repeat = 3
    if "--repeat" in args:
        i = args.index("--repeat")
        repeat = int(args[i + 1])
        del args[i:i + 2]
    quick = "--quick" in args
    if quick:
        args.remove("--quick")
    programs = sorted(f[:-3] for f in os.listdir(PROGRAMS) if f.endswith(".qz"))
    workloads = sorted(f[:-3] for f in os.listdir(SCALING) if f.endswith(".qz"))
    if args:
        programs = [p for p in programs if p in args]
        workloads = [w for w in workloads if w in args]

    peers = [("py", os.path.realpath(sys.executable), ".py")]
    lua = lua_binary()
    if lua:
        peers.append(("lua", lua, ".lua"))
    table = Table(peers)

    print(table.header("program"))
    for name in programs:
        table.row(name, quazelle, PROGRAMS, name, [], repeat)

    growth = []
    for name in workloads:
        base = BASE_SIZES.get(name, 1000)
        sizes = [base, base * 10] + ([] if quick else [base * 100])
        times = [table.row(f"{name} n={size}", quazelle, SCALING, name, [str(size)], repeat) for size in sizes]
        growth.append((name, times))
    table.footer()

    if not growth:
        return 0
    labels = ["qz"] + [p[0] for p in peers]
    print()
    print_growth("growth exponent", growth, labels)
    # A peer that takes 20 ms to start shows almost no growth between small
    # sizes whatever the workload costs; measured past each interpreter's own
    # start-up, the exponents compare the workloads themselves.
    start_up = start_up_times([("qz", quazelle, ".qz")] + peers, repeat)
    print()
    print("start-up (empty program): " + ", ".join(f"{label} {start_up[label]:.3f} s" for label in labels))
    print_growth("growth past start-up", growth, labels, start_up)
    return 0


if __name__ == "__main__":
    sys.exit(main())
