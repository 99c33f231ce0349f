#!/bin/sh
# Runs every fuzz target at the lowest priority, side by side, for SECONDS
# each (default 3600), then waits for them. Logs, the growing corpus and any
# finding (crash-*, leak-*, timeout-*, oom-*) stay inside BUILD_DIR.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -eu
# Absolute, because the interpreter target changes into a scratch folder.
build=$(cd "$1" && pwd)
seconds=${2:-3600}
for target in front json interp; do
  work="$build/fuzz-run/$target"
  mkdir -p "$work/corpus" "$work/findings"
  # Requests too big for memory must reach the program as allocation failures
  # (which scripts see as "Out of memory"), not end the run. Scripts can leave
  # lists and dictionaries that hold each other, which are not reclaimed, and
  # records still waiting for the cycle check when a run ends, so the
  # interpreter target runs without leak checks.
  leaks=1
  [ "$target" = interp ] && leaks=0
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=$leaks nice -n 19 "$build/fuzz/qz_fuzz_$target" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -malloc_limit_mb=1048576 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$build/fuzz-corpus/$target" \
    >"$work/log.txt" 2>&1 &
done
wait
for target in front json interp; do
  work="$build/fuzz-run/$target"
  echo "$target: $(grep -E '^#[0-9]+' "$work/log.txt" | tail -1)"
  ls "$work/findings"
done
