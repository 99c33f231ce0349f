#!/usr/bin/env python3
"""Generates valid programs that mix watchers, history, aliasing, cycles, files
and JSON, as seeds for the interpreter and front-end fuzz targets.

Usage: gen_programs.py OUT_DIR COUNT [SEED]
"""
import os
import random
import sys

NAMES = ["a", "b", "c", "xs", "d"]


def value(rng, depth=0, names=True):
    kind = rng.randrange(7 if depth < 2 else 4)
    if kind in (3, 6) and not names:
        kind = 0
    if kind == 0:
        return str(rng.choice([0, 1, -3, 2.5, 1e300, 2147483647, 9007199254740993]))
    if kind == 1:
        return rng.choice(['"hi"', '""', '"a\\nb"', '"\\u00e9"'])
    if kind == 2:
        return rng.choice(["true", "false", "none"])
    if kind == 3:
        return rng.choice(NAMES)
    if kind == 4:
        return "[" + ", ".join(value(rng, depth + 1, names) for _ in range(rng.randrange(4))) + "]"
    if kind == 5:
        return "{" + ", ".join(f'"k{i}": {value(rng, depth + 1, names)}' for i in range(rng.randrange(3))) + "}"
    return f"{value(rng, depth + 1, names)} + {value(rng, depth + 1, names)}"


def statement(rng, depth=0):
    name = rng.choice(NAMES)
    other = rng.choice(NAMES)
    choices = [
        lambda: f"{name} = {value(rng)}",
        lambda: f"{name} = {other}",  # aliasing
        lambda: f"append({name}, {other})",  # cycles when a list gains itself
        lambda: f"{name}[0] = {value(rng)}",
        lambda: f"say {name}",
        lambda: f"say prev({name})",
        lambda: f"say {name}[-1]",
        lambda: f"watch {name} != {other} do\n  say \"changed\"\nend",
        lambda: f"unwatch {name}",
        lambda: f"track {name}",
        lambda: f"write_json(\"data.json\", {name})",
        lambda: f"{name} = read_json(\"data.json\")",
        lambda: f"write_text(\"t.txt\", str({name}))",
        lambda: f"{name} = read_text(\"t.txt\")",
        lambda: f"{name} = len(str({name}))",
        lambda: "say show_tracks()",
    ]
    if depth < 2:
        body = lambda: "\n".join("  " + line for s in range(rng.randrange(1, 4))
                                 for line in statement(rng, depth + 1).split("\n"))
        choices += [
            lambda: f"for i in range(3) do\n{body()}\nend",
            lambda: f"if {name} == {other} then\n{body()}\nelse\n{body()}\nend",
            lambda: f"try\n{body()}\ncatch e\n  say e\nend",
            lambda: f"make f{depth}(p) do\n{body()}\n  return p\nend\nsay f{depth}({name})",
        ]
    return rng.choice(choices)()


def program(rng):
    lines = [f"{n} = {value(rng, names=False)}" for n in NAMES]
    lines += ['write_json("data.json", [1, "two", {"three": 3.5}])', 'write_text("t.txt", "text")']
    # Each statement in its own try, so that one failure does not end the program.
    for _ in range(rng.randrange(5, 25)):
        body = "\n".join("  " + line for line in statement(rng).split("\n"))
        lines.append(f"try\n{body}\ncatch e\n  say e\nend")
    return "\n".join(lines) + "\n"


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(out, exist_ok=True)
    for i in range(count):
        with open(os.path.join(out, f"generated_{i:04d}.qz"), "w") as f:
            f.write(program(rng))


if __name__ == "__main__":
    main()
