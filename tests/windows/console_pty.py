"""A program run on a console of its own under Wine: a pseudo-terminal in raw
mode, so that keystrokes reach Wine's console unchanged, whenever it reads."""
import os
import pty
import select
import signal
import time
import tty


def run_on_console(argv, env, timeout, react=None, cwd=None):
    """Runs argv until it ends or `timeout` seconds pass (then it is killed).
    `react`, when given, is called with everything shown so far before each
    wait for more, and returns keys to type (b"" for none). Returns what the
    terminal showed and the exit status."""
    pid, fd = pty.fork()
    if pid == 0:
        if cwd:
            os.chdir(cwd)
        tty.setraw(0)
        os.execve(argv[0], argv, env)
    shown = b""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if react:
            keys = react(shown)
            if keys:
                os.write(fd, keys)
        ready, _, _ = select.select([fd], [], [], 0.2)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        shown += data
    os.close(fd)
    if time.time() >= deadline:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    return shown, os.waitstatus_to_exitcode(status)
