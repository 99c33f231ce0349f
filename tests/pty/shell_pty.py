#!/usr/bin/env python3
"""Interactive shell sessions on a pseudo-terminal.

Usage: shell_pty.py QUAZELLE

Starts the shell on a pseudo-terminal (standard input, output and error; the
terminal is the process's controlling terminal, so Ctrl-C typed into it raises
the interrupt), types lines as a user would and checks the exact coloured bytes
of the banner, the prompts and the output, that errors arrive coloured, that
Ctrl-C stops statements but never the shell, that history survives into the next
session and that Tab completes names and file names.
"""
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

ESC = b"\x1b"
# The line editor writes a colour sequence together with the character after it,
# so the closing reset comes before the prompt's final space.
PROMPT = b"\x1b[1m\x1b[96mQuazelle >>>\x1b[0m "
UP_ARROW = b"\x1b[A"
CTRL_C = b"\x03"
CONTINUATION = b"\x1b[1m\x1b[93m...\x1b[0m "
INTERRUPTED = b"\x1b[91m\x1b[1mInterrupted\x1b[0m\r\n"


class Session:
    def __init__(self, binary, args=(), env_extra=None, scratch=None):
        # History goes to a scratch state folder, never the user's own.
        self.scratch = scratch or tempfile.mkdtemp(prefix="qzpty")
        env = dict(os.environ)
        env.pop("NO_COLOR", None)
        env["TERM"] = "xterm"
        env["HOME"] = self.scratch
        env["XDG_STATE_HOME"] = os.path.join(self.scratch, "state")
        env.update(env_extra or {})
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.proc = subprocess.Popen([binary, *args], stdin=slave, stdout=slave, stderr=slave,
                                     cwd=self.scratch, env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.seen = b""   # everything read so far
        self.mark = 0     # where the unread part of `seen` starts for expect()

    def _read_some(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:  # the child closed its side
            data = b""
        if not data:
            raise EOFError
        self.seen += data
        return True

    def expect(self, wanted, timeout=10):
        """Waits until `wanted` (bytes or a compiled pattern) appears after the
        previous match; returns the bytes from the previous match to its end."""
        deadline = time.monotonic() + timeout
        while True:
            rest = self.seen[self.mark:]
            if isinstance(wanted, bytes):
                at = rest.find(wanted)
                end = at + len(wanted) if at >= 0 else -1
            else:
                found = wanted.search(rest)
                end = found.end() if found else -1
            if end >= 0:
                self.mark += end
                return rest[:end]
            left = deadline - time.monotonic()
            try:
                if left <= 0 or not self._read_some(left):
                    raise AssertionError(f"timed out waiting for {wanted!r}; unread output: {rest!r}")
            except EOFError:
                raise AssertionError(f"shell ended while waiting for {wanted!r}; unread output: {rest!r}")

    def type(self, text):
        os.write(self.master, text)

    def line(self, text):
        self.type(text + b"\r")

    def finish(self, timeout=10):
        status = self.proc.wait(timeout=timeout)
        os.close(self.master)
        return status


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def styled_session(binary):
    s = Session(binary)
    border = b"\x1b[36m+------------------------------------------------------+\x1b[0m\r\n"
    title = (b"\x1b[36m|\x1b[0m \x1b[1m\x1b[96m  Quazelle Interactive Shell  \x1b[0m \x1b[90m|\x1b[0m "
             b"\x1b[1m\x1b[95mNative C Runtime\x1b[0m       \x1b[36m|\x1b[0m\r\n")
    banner = s.expect(PROMPT)
    check(banner.startswith(border + title + border), f"coloured banner differs: {banner!r}")
    check(b"  Type help for syntax & builtins, :vars / :project / :clear / :reset, or exit to leave.\r\n"
          b"  At a ... prompt, :cancel drops the unfinished statement; Ctrl-C stops a running one.\r\n\r\n"
          in banner, f"banner hint lines differ: {banner!r}")

    s.line(b'say "hello"')
    s.expect(b"\x1b[92mhello\x1b[0m\r\n")
    s.expect(PROMPT)

    # Up arrow brings back the previous line; running it again counts on.
    s.line(b"n = 0")
    s.expect(PROMPT)
    s.line(b"n = n + 1; say n")
    s.expect(b"\x1b[93m1\x1b[0m\r\n")
    s.expect(PROMPT)
    s.type(UP_ARROW)
    s.expect(b"n = n + 1; say n")
    s.type(b"\r")
    s.expect(b"\x1b[93m2\x1b[0m\r\n")
    s.expect(PROMPT)

    # Letters beyond ASCII survive the editor, and the cursor steps over them whole.
    s.line('say "café €"'.encode())
    s.expect('\x1b[92mcafé €\x1b[0m\r\n'.encode())
    s.expect(PROMPT)
    s.type(UP_ARROW + b"\x1b[D\x1b[D\x1b[D!\r")
    s.expect('\x1b[92mcafé! €\x1b[0m\r\n'.encode())
    s.expect(PROMPT)

    # Continuation prompts in bold bright yellow; errors in colour.
    s.line(b"if n > 1 then")
    s.expect(b"\x1b[1m\x1b[93m...\x1b[0m ")
    s.line(b"  if true then")
    s.expect(b"\x1b[1m\x1b[93m[2] ...\x1b[0m ")
    s.line(b":cancel")
    s.expect(b"\x1b[33m  (buffer cleared)\x1b[0m\r\n")
    s.expect(PROMPT)
    s.line(b"say nope")
    s.expect(b"\x1b[91m\x1b[1mRuntime Error: 'nope' is not defined\x1b[0m\r\n"
             b"\x1b[96mFile <repl>, line 1\x1b[0m\r\n\r\n"
             b"\x1b[93m    say nope\x1b[0m\r\n"
             b"\x1b[91m        ^\x1b[0m\r\n")
    s.expect(PROMPT)

    # Colour in command output: highlighted values, timestamped track events.
    s.line(b"track t")
    s.expect(PROMPT)
    s.line(b"t = [1, \"x\"]")
    s.expect(PROMPT)
    s.line(b":vars")
    s.expect(b"\x1b[1m\x1b[96m\r\n  Scope Variables:\x1b[0m\r\n")
    s.expect(b"    t (list) = \x1b[96m[\x1b[0m\x1b[93m1\x1b[0m, \x1b[32m\"x\"\x1b[0m\x1b[96m]\x1b[0m\r\n")
    s.expect(PROMPT)
    s.line(b":tracks")
    stamp = rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"
    s.expect(re.compile(rb"\x1b\[36m" + stamp + rb" \| line 1 \| tracking variable t\r\n" + stamp +
                        rb" \| line 1 \| [^\r\n]*\x1b\[0m\r\n"))
    s.expect(PROMPT)

    s.line(b"exit")
    s.expect(b"\x1b[1m\x1b[96mGoodbye!\x1b[0m\r\n")
    check(s.finish() == 0, "exit status of the shell is not 0")


def wait_for_editor():
    # A control key typed before the line editor has switched the terminal to its
    # own mode is handled by the terminal's line discipline, which a later switch
    # can drop; a person never types that fast, so give the editor a moment.
    time.sleep(0.5)


def ctrl_c(binary):
    s = Session(binary)
    s.expect(PROMPT)
    s.line(b"kept = 42")
    s.expect(PROMPT)
    # A running statement stops at its next step; the shell and its variables stay.
    for running in (b"n = 0; while true do n = n + 1 end", b"wait 100 seconds", b'x = ask("name? ")'):
        s.line(running)
        if running.startswith(b"x ="):
            s.expect(b"name? ")
        time.sleep(0.5)
        s.type(CTRL_C)
        s.expect(INTERRUPTED)
        s.expect(PROMPT)
    # An outside program gets the Ctrl-C too and ends; the shell stays.
    with open(os.path.join(s.scratch, "spin.py"), "w") as program:
        program.write('import time\nprint("spinning", flush=True)\nwhile True:\n    time.sleep(0.01)\n')
    s.line(b'run "spin.py"')
    s.expect(b"spinning")
    time.sleep(0.3)
    s.type(CTRL_C)
    s.expect(INTERRUPTED)
    s.expect(PROMPT)
    s.line(b"say kept")
    s.expect(b"\x1b[93m42\x1b[0m\r\n")
    s.expect(PROMPT)
    check(s.proc.poll() is None, "the shell ended on Ctrl-C")
    # At a prompt Ctrl-C drops the half-typed line...
    wait_for_editor()
    s.type(b"say 'half typed'")
    s.expect(b"say 'half typed'")
    s.type(CTRL_C)
    s.expect(PROMPT)
    # ...and at a continuation prompt the whole statement, as :cancel does.
    s.line(b"if kept > 1 then")
    s.expect(CONTINUATION)
    wait_for_editor()
    s.type(CTRL_C)
    s.expect(b"\x1b[33m  (buffer cleared)\x1b[0m\r\n")
    s.expect(PROMPT)
    s.line(b"say kept + 1")
    s.expect(b"\x1b[93m43\x1b[0m\r\n")
    s.expect(PROMPT)
    check(b"half typed\x1b" not in s.seen, "the dropped line ran")
    s.line(b"exit")
    s.expect(b"Goodbye!")
    check(s.finish() == 0, "exit status after Ctrl-C is not 0")


def ctrl_c_ends_script(binary):
    scratch = tempfile.mkdtemp(prefix="qzpty")
    with open(os.path.join(scratch, "forever.qz"), "w") as script:
        script.write('f = open_file("out.txt", "w")\nwrite_text(f, "before")\nsay "looping"\n'
                     'while true do\nend\n')
    s = Session(binary, args=["forever.qz"], scratch=scratch)
    s.expect(b"looping")
    s.type(CTRL_C)
    s.expect(INTERRUPTED)
    check(s.finish() == 130, "a script ended by Ctrl-C does not give status 130")
    with open(os.path.join(scratch, "out.txt")) as written:
        check(written.read() == "before", "the script's open file lost what was written")


def syntax_error_at_once(binary):
    s = Session(binary)
    s.expect(PROMPT)
    # A mistake inside the line is reported at once instead of waiting for more lines.
    s.line(b"if age = 12 then")
    s.expect(b"\x1b[91m\x1b[1mInvalid Syntax: Expected 'then'\x1b[0m\r\n")
    s.expect(PROMPT)
    s.line(b"exit")
    s.expect(b"Goodbye!")
    check(s.finish() == 0, "exit status is not 0")


def history_between_sessions(binary):
    scratch = tempfile.mkdtemp(prefix="qzpty")
    first = Session(binary, scratch=scratch)
    first.expect(PROMPT)
    first.line(b'say "from the first session"')
    first.expect(PROMPT)
    first.line(b"repeat 2 times")
    first.expect(CONTINUATION)
    first.line(b'  say "block"')
    first.expect(b"[2] ...")
    first.line(b"end")
    first.expect(PROMPT)
    first.line(b"exit")
    check(first.finish() == 0, "exit status of the first session is not 0")
    check(os.path.isfile(os.path.join(scratch, "state", "quazelle", "history")), "no history file was written")

    second = Session(binary, scratch=scratch)
    second.expect(PROMPT)
    wait_for_editor()
    # The block of three lines comes back as one entry; the line before it next.
    second.type(UP_ARROW)
    second.expect(b"end")
    second.type(b"\r")
    second.expect(b"\x1b[92mblock\x1b[0m\r\n\x1b[92mblock\x1b[0m\r\n")
    second.expect(PROMPT)
    second.type(UP_ARROW + UP_ARROW)
    second.expect(b'say "from the first session"')
    second.type(b"\r")
    second.expect(b"\x1b[92mfrom the first session\x1b[0m\r\n")
    second.expect(PROMPT)
    second.line(b"exit")
    check(second.finish() == 0, "exit status of the second session is not 0")


def tab_completion(binary):
    s = Session(binary)
    with open(os.path.join(s.scratch, "notes_for_tab.txt"), "w") as notes:
        notes.write("hello\n")
    s.expect(PROMPT)
    s.line(b"my_counter = 7")
    s.expect(PROMPT)
    wait_for_editor()
    # A name of the user's, a builtin, and a file name inside a text literal.
    s.type(b"say my_cou\t")
    s.expect(b"nter")
    s.type(b"\r")
    s.expect(b"\x1b[93m7\x1b[0m\r\n")
    s.expect(PROMPT)
    s.type(b"say uppe\t")
    s.expect(b"r")
    s.type(b'("tab")\r')
    s.expect(b"\x1b[92mTAB\x1b[0m\r\n")
    s.expect(PROMPT)
    s.type(b'say read_text("notes_f\t')
    s.expect(b"or_tab.txt")
    s.type(b'")\r')
    s.expect(b"hello")
    s.expect(PROMPT)
    s.line(b"exit")
    check(s.finish() == 0, "exit status is not 0")


def end_of_input(binary):
    s = Session(binary, args=["--debug"])
    banner = s.expect(PROMPT)
    check(b"\x1b[1m\x1b[93m  [DEBUG MODE ON]\x1b[0m\r\n" in banner, f"debug line missing: {banner!r}")
    # A Ctrl-D typed before the line editor has switched the terminal to its own
    # mode is an end-of-file for the terminal's line discipline, which a later
    # switch can drop; a person never types that fast, so give the editor a moment.
    time.sleep(0.5)
    s.type(b"\x04")
    s.expect(b"\x1b[95m\r\nLeaving Quazelle.\x1b[0m\r\n")
    check(s.finish() == 0, "exit status after end of input is not 0")


def colours_off(binary):
    s = Session(binary, env_extra={"NO_COLOR": "1"})
    banner = s.expect(b"Quazelle >>> ")
    check(ESC not in banner, f"escape sequence with NO_COLOR set: {banner!r}")
    s.line(b"quit")
    s.expect(b"Goodbye!\r\n")
    check(ESC not in s.seen, f"escape sequence with NO_COLOR set: {s.seen!r}")
    check(s.finish() == 0, "exit status is not 0")


def plain_loop(binary):
    s = Session(binary, args=["--project"])
    first = s.expect(b"Quazelle >>> ")
    check(first == b"Quazelle >>> ", f"plain loop prompt is styled: {first!r}")
    s.line(b"say oops")
    s.expect(b"\x1b[91m\x1b[1mRuntime Error: 'oops' is not defined\x1b[0m\r\n")
    s.line(b"exit")
    check(s.finish() == 0, "exit status of the plain loop is not 0")


def main():
    binary = os.path.abspath(sys.argv[1])
    failures = 0
    for test in (styled_session, ctrl_c, ctrl_c_ends_script, syntax_error_at_once, history_between_sessions,
                 tab_completion, end_of_input, colours_off, plain_loop):
        try:
            test(binary)
            print(f"ok   {test.__name__}")
        except AssertionError as failure:
            failures += 1
            print(f"FAIL {test.__name__}: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
