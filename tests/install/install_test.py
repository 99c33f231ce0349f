#!/usr/bin/env python3
"""Installs quazelle the two ways a user would and runs the installed program.

Usage: install_test.py BUILD_DIR VERSION

1. `cmake --install` with a prefix and DESTDIR (what `make install` does): the
   program, the man page, the examples and the tour land in their usual places.
2. CPack's Debian package (what `make deb` builds), unpacked with dpkg-deb into
   a scratch root: its fields, its files, and the installed program running.
Exit 77 (skipped) after the first part when cpack or dpkg-deb is missing.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kw)


def check_tree(root, prefix, version):
    """The installed layout under root + prefix, and the program running from there."""
    base = os.path.join(root, prefix.lstrip("/"))
    binary = os.path.join(base, "bin", "quazelle")
    for part in ("bin/quazelle", "share/man/man1/quazelle.1", "share/doc/quazelle/examples/heroes.qz",
                 "share/doc/quazelle/examples/quiz_project/quazelle.json", "share/doc/quazelle/tour/README.md"):
        check(os.path.isfile(os.path.join(base, part)), f"{part} is not installed under {prefix}")
    if not os.access(binary, os.X_OK):
        return
    env = dict(os.environ, NO_COLOR="1")
    got = run([binary, "--version"], env=env)
    check(got.returncode == 0 and got.stdout == f"quazelle {version}\n", f"--version printed {got.stdout!r}")
    heroes = run([binary, os.path.join(base, "share/doc/quazelle/examples/heroes.qz")], env=env)
    check(heroes.returncode == 0 and "Ann reached level 2!" in heroes.stdout,
          f"the installed example did not run: {heroes.stdout}{heroes.stderr}")
    man_page = os.path.join(base, "share/man/man1/quazelle.1")
    if shutil.which("groff") and os.path.isfile(man_page):
        rendered = run(["groff", "-man", "-Tutf8", "-ww", "-P-cbou", man_page])
        check(rendered.returncode == 0 and not rendered.stderr, f"the man page has warnings: {rendered.stderr}")
        for heading in ("SYNOPSIS", "SHELL COMMANDS", "ENVIRONMENT", "EXIT STATUS", "NO_COLOR"):
            check(heading in rendered.stdout, f"the man page lacks {heading}")


def check_package(scratch, build, version):
    """CPack's Debian package, unpacked into a scratch root."""
    packages = os.path.join(scratch, "packages")
    got = run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", packages])
    debs = glob.glob(os.path.join(packages, "*.deb"))
    check(got.returncode == 0 and len(debs) == 1, f"cpack made {debs}: {got.stdout}{got.stderr}")
    if not debs:
        return
    fields = run(["dpkg-deb", "-f", debs[0], "Package", "Version"]).stdout
    check(fields == f"Package: quazelle\nVersion: {version}\n", f"package fields: {fields!r}")
    root = os.path.join(scratch, "root")
    got = run(["dpkg-deb", "-x", debs[0], root])
    check(got.returncode == 0, f"dpkg-deb -x failed: {got.stderr}")
    check_tree(root, "/usr", version)


def main():
    build, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    scratch = tempfile.mkdtemp(prefix="qzinstall")
    try:
        stage = os.path.join(scratch, "stage")
        got = run(["cmake", "--install", build, "--prefix", "/opt/qz"], env=dict(os.environ, DESTDIR=stage))
        check(got.returncode == 0, f"cmake --install failed: {got.stdout}{got.stderr}")
        check_tree(stage, "/opt/qz", version)

        skipped = not shutil.which("cpack") or not shutil.which("dpkg-deb")
        if skipped:
            print("skipped the package: cpack and dpkg-deb are needed")
        else:
            check_package(scratch, build, version)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL", failure)
    print("install checks passed" if not failures else f"{len(failures)} failed")
    if failures:
        return 1
    return 77 if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
