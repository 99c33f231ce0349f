#!/bin/sh
# Fails when a C++ source under src/, tests/ or bench/ differs from what
# clang-format makes of it (the style is .clang-format at the top of the tree),
# naming each such file. `make format` rewrites them.
#   tools/check_format.sh [FILE...]   (default: every tracked .cpp and .hpp)
cd "$(dirname "$0")/.." || exit 2
FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$FORMAT" >/dev/null 2>&1; then
  echo "check_format: $FORMAT not found (tools/setup.sh installs it)" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  set -- $(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp')
fi
bad=0
for f in "$@"; do
  if ! "$FORMAT" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    bad=$((bad + 1))
  fi
done
if [ "$bad" -ne 0 ]; then
  echo "$bad file(s) need formatting: run 'make format'" >&2
  exit 1
fi
