#!/usr/bin/env python3
"""Runs the examples of one tour chapter and checks their shown output.

Usage: tour_test.py QUAZELLE CHAPTER.md [--update]

The chapter's fenced blocks follow the convention described in
docs/tour/WRITING.md:
  ```qz                 a program; the next block shows its output
  ```qz file=NAME.qz    the same, run under that file name (default program.qz)
  ```qz window          a window program: run under a virtual display with a
                        timer that closes its window one second after it opens
  ```qz norun           shown only, never run
  ```LANG save=PATH     written into the chapter's folder, not run
  ```input              lines typed at the program's `ask` questions
  ```output             what the screen shows, typed answers included
  ```console            `$ quazelle ...` commands, each followed by its output
Other blocks are shown only. All blocks of a chapter run in order in one
scratch folder, with NO_COLOR=1; standard output and standard error are read
together, as a terminal shows them.

With --update, output blocks of programs without input are rewritten from
the actual output (review the diff before committing). Exit status: 0 when
every example matched, 1 when one did not, 77 when the chapter's examples all
needed something this machine lacks.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(.*)$")
TIMEOUT = 60
# Closes the window shortly after it opens, so that gui_start returns.
WINDOW_CLOSER = "after(1000, make() => gui_close())"


class Block:
    def __init__(self, info, lines, start, end):
        words = info.split()
        self.lang = words[0] if words else ""
        self.flags = {w for w in words[1:] if "=" not in w}
        self.attrs = dict(w.split("=", 1) for w in words[1:] if "=" in w)
        self.text = "".join(lines)
        self.start, self.end = start, end  # line numbers of the fences

    def describe(self):
        return f"line {self.start + 1}"


def read_blocks(lines):
    blocks, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i].rstrip("\n"))
        if not m:
            i += 1
            continue
        j = i + 1
        while j < len(lines) and lines[j].rstrip("\n") != "```":
            j += 1
        if j == len(lines):
            raise SystemExit(f"unclosed code block at line {i + 1}")
        blocks.append(Block(m.group(1).strip(), lines[i + 1:j], i, j))
        i = j + 1
    return blocks


def without_typed_answers(screen, answers):
    """The screen shows each answer after its question; the program's own
    output does not (the answers come from a pipe, which does not echo)."""
    pos = 0
    for answer in answers:
        found = screen.find(answer + "\n", pos)
        if found < 0:
            return None
        screen = screen[:found] + screen[found + len(answer) + 1:]
        pos = found
    return screen


class Chapter:
    def __init__(self, binary, path, update):
        self.binary, self.path, self.update = binary, path, update
        with open(path, encoding="utf-8") as f:
            self.lines = f.readlines()
        self.blocks = read_blocks(self.lines)
        self.folder = tempfile.mkdtemp(prefix="qztour")
        self.env = dict(os.environ, NO_COLOR="1")
        self.env.pop("TERM", None)
        self.failures, self.ran, self.skipped = [], 0, []
        self.rewrites = {}
        self._gui_missing = None

    def run(self, argv, stdin=""):
        try:
            proc = subprocess.run(argv, cwd=self.folder, env=self.env, input=stdin.encode(),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return f"<timed out after {TIMEOUT} seconds>\n"
        return proc.stdout.decode("utf-8", "replace").replace(os.path.realpath(self.folder), "{folder}")

    def gui_missing(self):
        """Why window programs cannot run here, or None when they can."""
        if self._gui_missing is None:
            if not shutil.which("xvfb-run"):
                self._gui_missing = "xvfb-run is not installed"
            elif self.run([self.binary, "-c", "say type(gui_window)"]).strip() != "function":
                self._gui_missing = "this quazelle has no window support (gui_window)"
            else:
                self._gui_missing = ""
        return self._gui_missing or None

    def save(self, text, name):
        target = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)

    def check(self, where, expected, actual, answers=()):
        self.ran += 1
        if answers:
            stripped = without_typed_answers(expected, answers)
            if stripped is None:
                self.failures.append(f"{where}: the output block does not show the typed answers")
                return
            expected = stripped
        if expected != actual:
            self.failures.append(f"{where}: expected output\n{expected}--- but the program printed\n{actual}---")

    def program(self, block, answers, output):
        where = f"{os.path.basename(self.path)} {block.describe()}"
        if output is None:
            self.failures.append(f"{where}: a program needs an output block after it")
            return
        name = block.attrs.get("file", "program.qz")
        source = block.text
        argv = [self.binary, name]
        if "window" in block.flags:
            reason = self.gui_missing()
            if reason:
                self.skipped.append(f"{where}: skipped, {reason}")
                return
            source = re.sub(r"^(.*gui_window\(.*)$", lambda m: m.group(1) + "\n" + WINDOW_CLOSER,
                            source, count=1, flags=re.M)
            argv = ["xvfb-run", "-a"] + argv
        self.save(source, name)
        actual = self.run(argv, "".join(a + "\n" for a in answers))
        if self.update and not answers:
            self.rewrites[output] = actual
        self.check(where, output.text, actual, answers)

    def console(self, block):
        where = f"{os.path.basename(self.path)} {block.describe()}"
        command, expected = None, ""
        for line in block.text.splitlines(keepends=True) + ["$ "]:
            if not line.startswith("$ "):
                expected += line
                continue
            if command:
                words = shlex.split(command)
                if words[0] != "quazelle":
                    self.failures.append(f"{where}: only quazelle commands run here: {command}")
                    return
                self.check(f"{where} `{command}`", expected, self.run([self.binary] + words[1:]))
            command, expected = line[2:].strip(), ""

    def walk(self):
        blocks = self.blocks
        i = 0
        while i < len(blocks):
            block = blocks[i]
            i += 1
            if "save" in block.attrs:
                self.save(block.text, block.attrs["save"])
            elif block.lang == "console":
                self.console(block)
            elif block.lang == "qz" and "norun" not in block.flags:
                answers = []
                if i < len(blocks) and blocks[i].lang == "input":
                    answers = blocks[i].text.splitlines()
                    i += 1
                output = None
                if i < len(blocks) and blocks[i].lang == "output":
                    output = blocks[i]
                    i += 1
                self.program(block, answers, output)
            elif block.lang in ("input", "output"):
                self.failures.append(f"{os.path.basename(self.path)} {block.describe()}: "
                                     f"an {block.lang} block with no program before it")

    def write_updates(self):
        lines = list(self.lines)
        for block in sorted(self.rewrites, key=lambda b: b.start, reverse=True):
            lines[block.start + 1:block.end] = [self.rewrites[block]]
        with open(self.path, "w", encoding="utf-8") as f:
            f.write("".join(lines))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    chapter = Chapter(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), "--update" in sys.argv)
    try:
        chapter.walk()
    finally:
        shutil.rmtree(chapter.folder, ignore_errors=True)
    if chapter.update:
        chapter.write_updates()
    for line in chapter.skipped:
        print(line)
    for failure in chapter.failures:
        print(failure)
    print(f"{chapter.ran} examples checked, {len(chapter.skipped)} skipped, {len(chapter.failures)} failed")
    if chapter.failures:
        return 1
    return 77 if chapter.skipped and not chapter.ran else 0


if __name__ == "__main__":
    sys.exit(main())
