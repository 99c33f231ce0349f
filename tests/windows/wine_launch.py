#!/usr/bin/env python3
"""Runs the Windows program under Wine for one golden case.

Usage (as golden.py's launcher, in the case's scratch folder and environment):
  wine_launch.py PROGRAM.exe ARGS...

The case's settings of PATH and TMPDIR become the Windows PATH, TMP and TEMP
(through the qzenv stand-in); each shell script in the case's bin/ folder gets
a stand-in .exe beside it. What the program writes comes back with Windows line
ends made line feeds and the scratch folder's Windows path (Z:\\tmp\\...\\x)
written as its Linux path (/tmp/.../x), which golden.py then shows as {tmp}.
The exit status is the program's.

The suite runner (wine_suite.py) provides QZ_WINE, QZ_WINE_TOOLS and
QZ_HOST_PATH in the environment.
"""
import os
import re
import shutil
import subprocess
import sys


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def windows_path_list(case_path, tools):
    entries = []
    for entry in case_path.split(":"):
        if not entry:
            continue
        # The system's folders of programs hold the stand-ins for the tools there.
        converted = tools if entry.startswith("/") else entry.replace("/", "\\")
        if converted not in entries:
            entries.append(converted)
    return ";".join(entries)


def add_script_stand_ins(tools):
    if not os.path.isdir("bin"):
        return
    for name in os.listdir("bin"):
        script = os.path.join("bin", name)
        if os.path.isfile(script) and "." not in name:
            shutil.copy(os.path.join(tools, "standin.exe"), script + ".exe")


def normalise(data, scratch):
    data = data.replace(b"\r\n", b"\n")
    win = re.escape(windows_path(scratch).encode())
    return re.sub(win + rb"([^\n'\"]*)",
                  lambda m: scratch.encode() + m.group(1).replace(b"\\", b"/"), data, flags=re.IGNORECASE)


def main():
    tools = os.environ["QZ_WINE_TOOLS"]
    host_path = os.environ["QZ_HOST_PATH"]
    env = dict(os.environ)
    settings = []
    tools_win = windows_path(tools)
    case_path = env.get("PATH", host_path)
    if case_path != host_path:
        settings.append("PATH=" + windows_path_list(case_path, tools_win))
    else:
        settings.append("PATH=" + tools_win + ";C:\\windows\\system32;C:\\windows")
    temp = env.pop("TMPDIR", None)
    if temp:
        temp = windows_path(temp) if temp.startswith("/") else temp.replace("/", "\\")
        settings += ["TMP=" + temp, "TEMP=" + temp]
    env["PATH"] = host_path
    env["QZ_WINE_ENV"] = "\n".join(settings)
    add_script_stand_ins(tools)

    scratch = os.path.realpath(os.getcwd())
    program = windows_path(os.path.abspath(sys.argv[1]))
    proc = subprocess.run([os.environ["QZ_WINE"], os.path.join(tools, "qzenv.exe"), program] + sys.argv[2:],
                          env=env, capture_output=True)
    sys.stdout.buffer.write(normalise(proc.stdout, scratch))
    sys.stderr.buffer.write(normalise(proc.stderr, scratch))
    return proc.returncode


if __name__ == "__main__":
    sys.exit(main())
