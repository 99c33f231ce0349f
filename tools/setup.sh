#!/bin/sh
# Installs the Debian packages that building and testing need, only those missing.
set -e
PACKAGES="
  cmake g++ ninja-build make ccache python3 libgtest-dev libgmock-dev libedit-dev lua5.4
  g++-mingw-w64-x86-64 wine64
  libfltk1.3-dev libxcursor-dev libxinerama-dev xvfb xauth xdotool imagemagick
  mono-mcs mono-runtime
  clang libclang-rt-14-dev clang-format
  nodejs groff-base dpkg-dev
  emscripten chromium
"
# The grammar tests need npm; a Node.js from elsewhere may bring its own.
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $missing
