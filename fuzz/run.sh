#!/usr/bin/env bash
# Builds the fuzzers with clang: the effect's table of operations (voxclean_fuzzer),
# xarphost's WAV reader, state-file reader and command line (wav_reader_fuzzer,
# state_file_fuzzer, option_parser_fuzzer) and the LV2 plug-in's descriptor (lv2_fuzzer: port
# values, runs, the worker, state restores). First every fuzzer replays its kept crash inputs
# (fuzz/regressions/ for the effect, fuzz/<target>_regressions/ for the others), then each
# fuzzes from its seed corpus for its share of the time: half for the effect, the rest shared by
# the four others. Exits non-zero on any finding.
#
#   fuzz/run.sh [seconds]        (default 60 in all; or FUZZ_SECONDS)
#
# FUZZ_BUILD_DIR: build directory (default build/fuzz in the repository).
# FUZZ_JOBS: parallel fuzzing processes for each fuzzer (default 1).
# Findings are written to <build dir>/findings/<fuzzer>/ as crash-*, timeout-* or oom-* files;
# replay one with <build dir>/<fuzzer> <file> (FUZZ_TRACE=1 makes the effect's fuzzer print
# every call). Stacks are symbolized with llvm-symbolizer.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-${FUZZ_SECONDS:-60}}"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
jobs="${FUZZ_JOBS:-1}"

# Tools, installed only when missing; llvm-14 brings the symbolizer that makes a finding's stack
# readable.
source "$root/scripts/packages.sh"
install_packages clang libclang-rt-14-dev llvm-14 cmake ninja-build
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/bin/llvm-symbolizer-14}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Each fuzzer: its seed corpus and its kept regressions.
fuzzers=(voxclean_fuzzer wav_reader_fuzzer state_file_fuzzer option_parser_fuzzer lv2_fuzzer)
corpus_of() {
  case "$1" in
    voxclean_fuzzer) echo "$here/corpus" ;;
    *) echo "$here/${1%_fuzzer}_corpus" ;;
  esac
}
regressions_of() {
  case "$1" in
    voxclean_fuzzer) echo "$here/regressions" ;;
    *) echo "$here/${1%_fuzzer}_regressions" ;;
  esac
}
# The effect's fuzzer gets half of the time, the other four a quarter each of the rest (at least
# 5 s each).
share_of() {
  local others=$((${#fuzzers[@]} - 1))
  local host=$(((seconds / 2) / others))
  [ "$host" -lt 5 ] && host=5
  case "$1" in
    voxclean_fuzzer) echo $((seconds - others * host > 5 ? seconds - others * host : 5)) ;;
    *) echo "$host" ;;
  esac
}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" --target "${fuzzers[@]}"

# Every input that once found a fault must now run clean, before any fuzzing.
for fuzzer in "${fuzzers[@]}"; do
  kept="$(regressions_of "$fuzzer")"
  compgen -G "$kept/*" >/dev/null || continue
  echo "$fuzzer: replaying $(ls "$kept" | wc -l) regression inputs"
  if ! "$build/$fuzzer" -runs=1 -timeout=10 -rss_limit_mb=2048 "$kept"/* \
      >"$build/$fuzzer-regressions.log" 2>&1; then
    cat "$build/$fuzzer-regressions.log" >&2
    echo "A REGRESSION INPUT OF $fuzzer FAILS AGAIN" >&2
    exit 1
  fi
done

# The state-file fuzzer makes half of its mutated inputs whole (length and checksum), or nearly
# all of them would stop at the checksum: in a short run from its seeds, at least 5 % of the
# inputs must restore a non-empty active preset, and each of A, B and C at least 10 times (its one
# seed runs twice; libFuzzer's choices vary a little from run to run even with a fixed seed).
reach="$build/corpus/state_file_reach"
rm -rf "$reach" && mkdir -p "$reach" && cp "$here/state_file_corpus"/* "$reach"/
STATE_FILE_FUZZ_REPORT=1 "$build/state_file_fuzzer" "$reach" -runs=20000 -seed=1 \
  >"$build/state_file_reach.log" 2>&1 || { cat "$build/state_file_reach.log" >&2; exit 1; }
report="$(grep -o '[0-9]* of [0-9]* inputs restored .*' "$build/state_file_reach.log" | tail -n 1)"
echo "state_file_fuzzer: $report"
read -r total _ runs _ <<<"$report"
if [ -z "$report" ] || [ $((total * 20)) -lt "$runs" ] || [[ $report =~ [ABC]\ [0-9][,\)] ]]; then
  echo "THE STATE-FILE FUZZER REACHES THE RESTORE OF THE PRESETS TOO SELDOM" >&2
  exit 1
fi

status=0
for fuzzer in "${fuzzers[@]}"; do
  # Fuzz from a copy of the seeds, so that the committed corpus stays as it is.
  work="$build/corpus/$fuzzer"
  findings="$build/findings/$fuzzer"
  mkdir -p "$work" "$findings"
  cp -n "$(corpus_of "$fuzzer")"/* "$work"/
  share="$(share_of "$fuzzer")"
  echo "$fuzzer: fuzzing for ${share} s with ${jobs} job(s)"
  options=(-max_total_time="$share" -timeout=10 -rss_limit_mb=2048
           -artifact_prefix="$findings/" -print_final_stats=1)
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  if ! "$build/$fuzzer" "$work" "${options[@]}" >"$build/$fuzzer.log" 2>&1; then
    tail -n 60 "$build/$fuzzer.log" >&2
    echo "$fuzzer FOUND A FAULT; inputs in $findings:" >&2
    ls -l "$findings" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "No findings."
exit "$status"
