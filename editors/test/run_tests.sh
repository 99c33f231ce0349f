#!/bin/sh
# Installs the test's npm packages into WORK_DIR (exactly as package-lock.json
# pins them) and runs the grammar tests. Exit 77 (skipped) when npm is absent.
# Usage: run_tests.sh QUAZELLE WORK_DIR
set -e
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v npm >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  echo "skipped: node and npm are needed for the grammar tests"
  exit 77
fi
mkdir -p "$2"
if ! cmp -s "$here/package-lock.json" "$2/package-lock.json" || [ ! -d "$2/node_modules" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$2/"
  (cd "$2" && npm ci --no-audit --no-fund --loglevel=error)
fi
NODE_PATH="$2/node_modules" exec node "$here/grammar_test.js" "$1"
