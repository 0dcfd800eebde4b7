#!/usr/bin/env bash
# Builds the effect's fuzzer with clang, replays the kept crash inputs of fuzz/regressions/, then
# fuzzes from the seed corpus for a bounded time. Exits non-zero on any finding.
#
#   fuzz/run.sh [seconds]        (default 60; or FUZZ_SECONDS)
#
# FUZZ_BUILD_DIR: build directory (default build/fuzz in the repository).
# FUZZ_JOBS: parallel fuzzing processes (default 1).
# Findings are written to <build dir>/findings/ as crash-*, timeout-* or oom-* files; replay one
# with <build dir>/voxclean_fuzzer <file>.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-${FUZZ_SECONDS:-60}}"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
jobs="${FUZZ_JOBS:-1}"

# Tools, installed only when missing.
source "$root/scripts/packages.sh"
install_packages clang libclang-rt-14-dev cmake ninja-build

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" --target voxclean_fuzzer
fuzzer="$build/voxclean_fuzzer"

# Every input that once found a fault must now run clean.
if compgen -G "$here/regressions/*" >/dev/null; then
  echo "Replaying $(ls "$here/regressions" | wc -l) regression inputs"
  if ! "$fuzzer" -runs=1 -timeout=10 -rss_limit_mb=2048 "$here"/regressions/* \
      >"$build/regressions.log" 2>&1; then
    cat "$build/regressions.log" >&2
    echo "A REGRESSION INPUT FAILS AGAIN" >&2
    exit 1
  fi
fi

# Fuzz from a copy of the seeds, so that the committed corpus stays as it is.
work="$build/corpus"
findings="$build/findings"
mkdir -p "$work" "$findings"
cp -n "$here"/corpus/* "$work"/

echo "Fuzzing for ${seconds} s with ${jobs} job(s)"
status=0
if [ "$jobs" -gt 1 ]; then
  "$fuzzer" "$work" -fork="$jobs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 || status=$?
else
  "$fuzzer" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 || status=$?
fi
if [ "$status" -ne 0 ]; then
  echo "FUZZING FOUND A FAULT (exit $status); inputs in $findings:" >&2
  ls -l "$findings" >&2
  exit 1
fi
echo "No findings."
