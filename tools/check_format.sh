#!/bin/sh
# Fails when a C++ source of the project differs from what clang-format makes
# of it (the style is .clang-format at the top of the tree), naming each such
# file. `make format` rewrites them. Test fixtures (the files that golden cases
# copy into their scratch folders) are data, not sources, and are left alone.
#   tools/check_format.sh          check every tracked source
#   tools/check_format.sh --fix    rewrite them instead
cd "$(dirname "$0")/.." || exit 2
FORMAT=${CLANG_FORMAT:-clang-format}
if ! command -v "$FORMAT" >/dev/null 2>&1; then
  echo "check_format: $FORMAT not found (tools/setup.sh installs it)" >&2
  exit 2
fi
sources() {
  git ls-files -z -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp' \
    'fuzz/*.cpp' 'fuzz/*.hpp' ':!:tests/scripts/*'
}
if [ "${1:-}" = "--fix" ]; then
  sources | xargs -0 "$FORMAT" -i
  exit
fi
bad=$(sources | xargs -0 -n 1 sh -c '"$0" --dry-run --Werror "$1" >/dev/null 2>&1 || echo "not formatted: $1"' "$FORMAT")
if [ -n "$bad" ]; then
  echo "$bad"
  echo "$(echo "$bad" | wc -l) file(s) need formatting: run 'make format'" >&2
  exit 1
fi
