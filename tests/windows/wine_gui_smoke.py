#!/usr/bin/env python3
"""The Windows GUI (Win32 and GDI) under Wine on a virtual X display.

Usage: wine_gui_smoke.py WINE64 QUAZELLE.exe WORK_DIR [CASE...]

Runs cases of the Linux GUI tests (tests/gui/gui_test.py) against the Windows
program: every shape kind drawn and checked pixel by pixel, keys and timers,
a button click and text typed into a field, and Ctrl-C ending gui_start. The
Wine prefix is made fresh in
WORK_DIR (never the user's) and one wineserver stays up for the whole run.
Exit status 77 means skipped: Wine, Xvfb, xdotool or import missing, or the
Windows program not built.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gui"))

import gui_test  # noqa: E402
from console_pty import run_on_console  # noqa: E402
from xsession import SKIP, Display, require_tools  # noqa: E402

DEFAULT_CASES = ("shapes", "keys", "widgets", "interrupt")

INTERRUPT_SCRIPT = '''gui_window("Waiting", 200, 100)
write_text("ready.txt", "ready")
say "waiting"
gui_start()
say "the loop ended by itself"
'''


def case_interrupt(d, command, shots):
    """Ctrl-C on the console ends the message loop of gui_start at once: the
    script stops with "Interrupted" and status 130. A helper that starts it on
    the console presses Ctrl-C once the script is about to wait."""
    wine, program = command
    scratch = tempfile.mkdtemp(prefix="qzinterrupt")
    try:
        subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-municode", "-o", os.path.join(scratch, "ctrl_c.exe"),
                        os.path.join(HERE, "ctrl_c.c")], check=True)
        shutil.copy(program, os.path.join(scratch, "quazelle.exe"))
        with open(os.path.join(scratch, "loop.qz"), "w", encoding="utf-8") as f:
            f.write(INTERRUPT_SCRIPT)
        shown, status = console_output(dict(d.env, NO_COLOR="1"), scratch,
                                       [wine, "ctrl_c.exe", "quazelle.exe", "loop.qz"])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if (shown, status) != ("waiting\nInterrupted\n", 130):
        raise AssertionError(f"the console showed {shown!r}, status {status}")


def console_output(env, folder, argv, timeout=90):
    """What argv shows on a console of its own (Wine's, on a pseudo-terminal)
    until it ends, without Wine's cursor sequences, and its exit status."""
    shown, status = run_on_console(argv, env, timeout, cwd=folder)
    return shown.replace(b"\x1b[?25l", b"").replace(b"\x1b[?25h", b"").replace(b"\r", b"").decode(errors="replace"), status


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


class wine_prefix:
    """A fresh prefix in `work` with its wineserver kept alive; the same setup
    as tests/windows/wine_suite.py, but on the given X display."""

    def __init__(self, wine, work, display_env):
        self.wine = wine
        self.server = os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
        prefix = os.path.join(os.path.abspath(work), "prefix")
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        self.env = dict(display_env, WINEPREFIX=prefix, WINEDEBUG="-all",
                        # No downloads of Mono or Gecko, no desktop menu entries.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def __enter__(self):
        subprocess.run([self.server, "-p"], env=self.env, check=True)
        # The first start in a new prefix takes a while; the cases then start quickly.
        subprocess.run([self.wine, "wineboot", "-i"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run([self.server, "-k"], env=self.env)
        subprocess.run([self.server, "-w"], env=self.env)


def main():
    wine, program, work = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    cases = sys.argv[4:] or DEFAULT_CASES
    if not wine or not shutil.which(wine):
        skip("wine64 not found")
    if not os.path.isfile(program):
        skip(f"{os.path.basename(program)} not built (make build-windows)")
    require_tools()
    with Display() as d, wine_prefix(wine, work, d.env) as prefix:
        d.env = prefix.env
        for case in cases:
            run = case_interrupt if case == "interrupt" else gui_test.CASES[case]
            run(d, [wine, program], None)
            print(f"{case}: ok under Wine", flush=True)


if __name__ == "__main__":
    main()
