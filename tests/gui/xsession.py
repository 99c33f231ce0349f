"""A virtual X display and a running script, for the GUI tests.

Xvfb provides the display, xdotool finds windows and sends keys and clicks,
ImageMagick's import takes screenshots. A test whose tools are missing exits
with status 77 (skipped) and says which.
"""
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

SKIP = 77
TIMEOUT = 20  # seconds to wait for anything the script should do


def require_tools():
    missing = [tool for tool in ("Xvfb", "xdotool", "import") if not shutil.which(tool)]
    if missing:
        print("skipped: " + ", ".join(missing) + " not found")
        sys.exit(SKIP)


class Display:
    """An Xvfb server on a free display number, stopped on exit."""

    def __init__(self, size="1024x768x24"):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.server.kill()
            print("skipped: Xvfb did not start")
            sys.exit(SKIP)
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name, NO_COLOR="1")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait(timeout=10)

    def run(self, *args, timeout=TIMEOUT, check=True, input=None):
        return subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout, check=check,
                              input=input)

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args]).stdout.decode().split()

    def find_window(self, title):
        """The id of the first window with exactly this title, waiting until it is mapped."""
        pattern = "^" + re.escape(title) + "$"
        ids = self.xdotool("search", "--sync", "--onlyvisible", "--name", pattern)
        return ids[0]

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def key(self, window, *keys):
        self.focus(window)
        self.xdotool("key", "--delay", "60", *keys)

    def hold_key(self, window, key, seconds):
        self.focus(window)
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, x, y, "click", "1")
        time.sleep(0.2)  # let the click land before the next action

    def type_text(self, text):
        """Types into whatever has the keyboard; focusing the window first would
        take the keyboard back from a text field clicked inside it."""
        self.xdotool("type", "--delay", "20", text)

    def screenshot(self, window, save_as=None):
        ppm = self.run("import", "-window", window, "-depth", "8", "ppm:-").stdout
        if save_as:
            subprocess.run(["convert", "ppm:-", save_as], input=ppm, check=True, timeout=TIMEOUT)
        return Image(ppm)


class Image:
    """A binary PPM screenshot."""

    def __init__(self, ppm):
        fields = []
        pos = 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        assert fields[0] == b"P6", "screenshot is not a binary PPM"
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[pos + 1:]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, x0, y0, x1, y1, predicate):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if predicate(self.at(x, y)))


def near(actual, expected, tolerance=8):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


class Script:
    """A quazelle process whose output lines are collected as they come."""

    def __init__(self, display, binary, script, cwd=None):
        self.proc = subprocess.Popen([binary, script], env=display.env, cwd=cwd, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.stdout = []
        self.stderr = []
        for stream, sink in ((self.proc.stdout, self.stdout), (self.proc.stderr, self.stderr)):
            threading.Thread(target=self._read, args=(stream, sink), daemon=True).start()

    def _read(self, stream, sink):
        for raw in stream:
            line = raw.decode(errors="replace").rstrip("\n")
            sink.append(line)
            if sink is self.stdout:
                self.lines.put(line)

    def expect(self, wanted, skip_prefix=None):
        """Waits for the next output line (passing over lines that start with
        skip_prefix) and checks it."""
        while True:
            try:
                line = self.lines.get(timeout=TIMEOUT)
            except queue.Empty:
                raise AssertionError(f"expected {wanted!r}, got nothing; stderr: {self.stderr}")
            if not skip_prefix or not line.startswith(skip_prefix):
                break
        if line != wanted:
            raise AssertionError(f"expected {wanted!r}, got {line!r}; stderr: {self.stderr}")

    def finish(self, status=0):
        try:
            code = self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("the script did not end")
        time.sleep(0.1)  # let the readers take the last lines
        rest = []
        while not self.lines.empty():
            rest.append(self.lines.get())
        if code != status:
            raise AssertionError(f"exit status {code}, wanted {status}; stderr: {self.stderr}")
        return rest

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
