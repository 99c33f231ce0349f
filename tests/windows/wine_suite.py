#!/usr/bin/env python3
"""Runs the Windows program under Wine: the golden suite, or the distribution zip.

Usage:
  wine_suite.py --wine WINE64 --work DIR golden QUAZELLE.exe
  wine_suite.py --wine WINE64 --work DIR dist ZIP NAME
  wine_suite.py --wine WINE64 --work DIR console QUAZELLE.exe

Each run makes a fresh Wine prefix in DIR (never the user's), keeps one
wineserver alive for the whole run, and builds the stand-in tools of
wine_launch.py with MinGW.

golden: every case of tests/scripts runs through golden.py with wine_launch.py
as its launcher, on a pool of workers; the expected results are the Linux ones.
A case that cannot apply on Windows holds its reason in CASE.windows-skip; the
summary line counts those, and each is listed with its reason.

dist: the zip is unpacked into a scratch folder and an example runs from there.

console: a session on a console (Wine's, on a pseudo-terminal) with colours
off: text that is not ASCII shows as typed, a typed "é" equals the script's,
and the console's code page is the user's again afterwards. Then two shell
sessions on the console: Tab completes a name in the first, the second
recalls the first one's lines with the up arrow, and the history file in
%APPDATA%\\quazelle holds them.
"""
import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from console_pty import run_on_console

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
MINGW_CC = "x86_64-w64-mingw32-gcc"
DOCUMENT_EXTENSIONS = (".html", ".htm", ".css", ".json", ".txt")


class wine_session:
    """A fresh prefix with a wineserver kept alive until the end."""

    def __init__(self, wine, work):
        self.wine = wine
        self.server = os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
        work = os.path.abspath(work)
        self.prefix = os.path.join(work, "prefix")
        self.tools = os.path.join(work, "tools")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(self.prefix)
        os.makedirs(self.tools)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        # No downloads of Mono or Gecko, no desktop menu entries.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "TMPDIR"):
            self.env.pop(name, None)

    def __enter__(self):
        subprocess.run([self.server, "-p"], env=self.env, check=True)
        subprocess.run([self.wine, "wineboot", "-i"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        standin = os.path.join(self.tools, "standin.exe")
        subprocess.run([MINGW_CC, "-O2", "-municode", "-o", standin, os.path.join(HERE, "standin.c")], check=True)
        for name in ("qzenv", "python", "g++", "opener"):
            shutil.copy(standin, os.path.join(self.tools, name + ".exe"))
        self.associate_documents()
        return self

    def associate_documents(self):
        """Documents and folders open with the opener stand-in."""
        opener = ("Z:" + os.path.join(self.tools, "opener.exe").replace("/", "\\")).replace("\\", "\\\\")
        command = f'@="\\"{opener}\\" \\"%1\\""'
        lines = ["REGEDIT4", ""]
        for ext in DOCUMENT_EXTENSIONS:
            lines += [f"[HKEY_CLASSES_ROOT\\{ext}]", '@="qzdoc"', ""]
        for kind in ("qzdoc", "Directory", "Folder"):
            lines += [f"[HKEY_CLASSES_ROOT\\{kind}\\shell\\open\\command]", command, ""]
            # Wine's folder handler would then wait for a DDE answer that never comes.
            lines += [f"[-HKEY_CLASSES_ROOT\\{kind}\\shell\\open\\ddeexec]", ""]
        reg = os.path.join(self.tools, "documents.reg")
        with open(reg, "w") as f:
            f.write("\n".join(lines))
        subprocess.run([self.wine, "regedit", "/S", "Z:" + reg.replace("/", "\\")], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def __exit__(self, *exc):
        subprocess.run([self.server, "-k"], env=self.env)
        subprocess.run([self.server, "-w"], env=self.env)


def golden_cases():
    cases = glob.glob(os.path.join(TESTS, "scripts", "**", "*.qz"), recursive=True)
    return sorted(c for c in cases if ".files" + os.sep not in c)


def run_golden(session, program):
    env = dict(session.env, QZ_WINE=session.wine, QZ_WINE_TOOLS=session.tools, QZ_HOST_PATH=session.env["PATH"],
               QZ_GOLDEN_LAUNCHER=f"{sys.executable} {os.path.join(HERE, 'wine_launch.py')}")
    skipped, to_run = [], []
    for case in golden_cases():
        label = os.path.relpath(case, os.path.join(TESTS, "scripts"))[:-3]
        skip = case[:-3] + ".windows-skip"
        if os.path.exists(skip):
            with open(skip, encoding="utf-8") as f:
                skipped.append((label, f.read().strip()))
        else:
            to_run.append((label, case))

    def run(item):
        label, case = item
        proc = subprocess.run([sys.executable, os.path.join(TESTS, "golden.py"), program, case],
                              env=env, capture_output=True, timeout=300)
        return label, proc.returncode, proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace")

    # The program's first start in a fresh prefix sets Wine up for it (the
    # console, fonts, registry), which on a busy machine can outlast a case's
    # own time limit: it happens here, once, with time to spare.
    subprocess.run([session.wine, program, "--version"], env=session.env, capture_output=True, timeout=600)

    failed = []
    # Most of a case's time is Wine starting up, so a worker more than cores keeps them busy.
    workers = (os.cpu_count() or 2) + 1
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for label, status, report in pool.map(run, to_run):
            if status != 0:
                failed.append(label)
                print(f"FAILED {label}\n{report}", flush=True)
    for label, reason in skipped:
        print(f"skipped on Windows: {label}: {reason}")
    print(f"Wine golden suite: {len(to_run) - len(failed)} passed, {len(failed)} failed, "
          f"{len(skipped)} skipped on Windows")
    return 1 if failed else 0


def run_dist(session, zip_path, name):
    scratch = tempfile.mkdtemp(prefix="qzdist")
    try:
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(scratch)
        folder = os.path.join(scratch, name)
        missing = [n for n in ("quazelle.exe", "README.md", os.path.join("examples", "heroes.qz"))
                   if not os.path.exists(os.path.join(folder, n))]
        if missing:
            print(f"missing from {os.path.basename(zip_path)}: {', '.join(missing)}")
            return 1
        proc = subprocess.run([session.wine, os.path.join(folder, "quazelle.exe"), os.path.join("examples", "heroes.qz")],
                              cwd=folder, env=dict(session.env, NO_COLOR="1"), capture_output=True, timeout=120)
        out = proc.stdout.replace(b"\r\n", b"\n")
        if proc.returncode != 0 or not out:
            print(f"examples/heroes.qz from the zip ended with status {proc.returncode}:")
            print(out.decode(errors="replace") + proc.stderr.decode(errors="replace"))
            return 1
        print(f"{os.path.basename(zip_path)}: examples/heroes.qz ran under Wine")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


CONSOLE_SCRIPT = '''say "héllo ✓"
name = ask("name? ")
say name == "é"
say len(name)
'''
CONSOLE_EXPECTED = "héllo ✓\nname? é\ntrue\n2\nActive code page: 437\n"


def console_session(env, argv, answer, prompt, timeout=60):
    """Runs argv on a console, types `answer` after `prompt` shows, and
    returns what the terminal showed without Wine's cursor sequences."""
    typed = False

    def react(shown):
        nonlocal typed
        if typed or prompt not in shown:
            return b""
        typed = True
        return answer + b"\r"

    shown, _ = run_on_console(argv, env, timeout, react)
    # Wine draws a blank as "clear to the line's end, one column on".
    shown = re.sub(rb"\x1b\[(\?25[lh]|K)", b"", shown).replace(b"\x1b[1C", b" ").replace(b"\r", b"")
    return shown.decode(errors="replace")


def shell_session(env, argv, steps, timeout=120):
    """Runs the shell on a console. Each step waits until its text shows
    (escape sequences left out) since the previous keys, then types its keys;
    the session then runs to its end. True when every step's text showed."""
    step, since = 0, 0

    def react(shown):
        nonlocal step, since
        if step == len(steps) or steps[step][0] not in re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown[since:]):
            return b""
        step, since = step + 1, len(shown)
        return steps[step - 1][1]

    shown, _ = run_on_console(argv, env, timeout, react)
    if step < len(steps):
        print(f"the shell never showed {steps[step][0]!r}; last shown:\n{shown[since:]!r}")
    return step == len(steps)


SHELL_FIRST = [(b">>>", b"total_score = 12345\r"), (b">>>", b"say total_sc\t"),
               (b"say total_score", b"\r"), (b"12345\r\n", b"exit\r")]
# Up twice: the assignment; after it, up twice again: the say.
SHELL_SECOND = [(b">>>", b"\x1b[A\x1b[A"), (b"total_score = 12345", b"\r"), (b">>>", b"\x1b[A\x1b[A"),
                (b"say total_score", b"\r"), (b"12345\r\n", b"exit\r")]
SHELL_HISTORY = "total_score = 12345\nsay total_score\ntotal_score = 12345\nsay total_score\n"


def run_shell_history(session, program):
    env = dict(session.env, NO_COLOR="1")
    for steps in (SHELL_FIRST, SHELL_SECOND):
        if not shell_session(env, [session.wine, program], steps):
            return 1
    saved = glob.glob(os.path.join(session.prefix, "drive_c", "users", "*", "AppData", "Roaming", "quazelle",
                                   "history"))
    text = open(saved[0], encoding="utf-8").read() if saved else None
    if text != SHELL_HISTORY:
        print(f"the history file held {text!r}, expected {SHELL_HISTORY!r}")
        return 1
    print("shell on the console: Tab completed, history recalled in a second session and saved in %APPDATA%")
    return 0


def run_console(session, program):
    scratch = tempfile.mkdtemp(prefix="qzconsole")
    try:
        shutil.copy(program, os.path.join(scratch, "quazelle.exe"))
        with open(os.path.join(scratch, "console.qz"), "w", encoding="utf-8") as f:
            f.write(CONSOLE_SCRIPT)
        os.chdir(scratch)
        # chcp reports the console's code page after the program has ended.
        shown = console_session(dict(session.env, NO_COLOR="1"),
                                [session.wine, "cmd", "/c", "quazelle.exe console.qz & chcp"],
                                "é".encode(), b"name?")
        if shown != CONSOLE_EXPECTED:
            print(f"the console showed:\n{shown!r}\nexpected:\n{CONSOLE_EXPECTED!r}")
            return 1
        print("console session: UTF-8 shown and read, code page restored")
        return run_shell_history(session, os.path.join(scratch, "quazelle.exe"))
    finally:
        os.chdir(HERE)
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("mode", choices=("golden", "dist", "console"))
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    with wine_session(args.wine, args.work) as session:
        if args.mode == "golden":
            return run_golden(session, os.path.abspath(args.paths[0]))
        if args.mode == "console":
            return run_console(session, os.path.abspath(args.paths[0]))
        return run_dist(session, args.paths[0], args.paths[1])


if __name__ == "__main__":
    sys.exit(main())
