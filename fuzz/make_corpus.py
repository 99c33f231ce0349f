#!/usr/bin/env python3
"""Builds the seed corpus of every fuzz target from the repository: the golden
scripts and examples for the front end and the interpreter (with generated
programs), and the JSON files for the JSON reader.

Usage: make_corpus.py REPOSITORY OUT_DIR
"""
import hashlib
import os
import shutil
import subprocess
import sys


def gather(root, folders, ending):
    for folder in folders:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith(ending):
                    yield os.path.join(base, name)


def put(out, data):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def main():
    root, out = sys.argv[1], sys.argv[2]
    shutil.rmtree(out, ignore_errors=True)
    generated = os.path.join(out, "generated")
    subprocess.run([sys.executable, os.path.join(root, "fuzz", "gen_programs.py"), generated, "200"], check=True)
    scripts = list(gather(root, ["tests/scripts", "examples"], ".qz")) + list(gather(generated, ["."], ".qz"))
    for path in scripts:
        with open(path, "rb") as f:
            data = f.read()
        put(os.path.join(out, "front"), data)
        put(os.path.join(out, "interp"), data)
    for path in gather(root, ["tests", "examples"], ".json"):
        with open(path, "rb") as f:
            put(os.path.join(out, "json"), f.read())
    shutil.rmtree(generated)


if __name__ == "__main__":
    main()
