#!/bin/sh
# Runs the browser tests of the web playground on the built site folder:
#   sh tests/web/run.sh build-web/site
# Exits 77 (skipped) when Chromium or npm is missing.
set -e
here=$(dirname "$0")
command -v chromium >/dev/null || { echo "web tests skipped: chromium is missing"; exit 77; }
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  command -v npm >/dev/null || { echo "web tests skipped: npm is missing"; exit 77; }
  # The system's Chromium is driven; puppeteer never downloads a browser.
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
exec node "$here/playground_test.mjs" "$1"
