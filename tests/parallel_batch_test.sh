#!/usr/bin/env bash
# The README's batch recipe with GNU parallel, run locally with --jobs as a user would: a folder
# tree of recordings in WAV, FLAC and MP3 with one broken file, processed three at a time; then the broken file
# mended and the same command run again, which processes only that file. Checks the exit codes
# that make such runs safe to retry (parallel counts the failed jobs; xarphost exits 2 for a
# file that failed, with nothing written), that no temporary file is left, and that a run
# removes the temporary that an ended process of this machine left in its output folder.
#
#   tests/parallel_batch_test.sh [BIN]     BIN: the programs (default build/native-release/bin)
set -euo pipefail

cd "$(dirname "$0")/.."
BIN=$(cd "${1:-build/native-release/bin}" && pwd)
WORK=$PWD/build/parallel-batch
export PATH="$BIN:$PATH"

fail() {
  echo "parallel batch: $*" >&2
  exit 1
}

for program in xarphost parallel sox; do
  command -v "$program" >/dev/null || fail "$program is missing"
done

rm -rf "$WORK"
mkdir -p "$WORK/recordings/day1" "$WORK/recordings/day2" "$WORK/cleaned/day2"
cd "$WORK"
for i in 1 2 3; do
  sox -n -r 16000 -c 2 -b 16 "recordings/day1/take$i.wav" synth 2 pinknoise vol 0.1
  sox -n -r 48000 -c 4 -b 24 "recordings/day2/take$i.wav" synth 1 pinknoise vol 0.1
done
sox -n -r 16000 -c 1 recordings/day1/take4.mp3 synth 2 pinknoise vol 0.1
sox -n -r 44100 -c 2 -b 16 recordings/day1/take5.flac synth 1 pinknoise vol 0.1
echo "not a recording" >recordings/day2/take2.wav
# What a process of this machine that ended without cleaning up (kill -9) leaves behind.
sh -c 'exit 0' &
ended=$!
wait $ended
stale="cleaned/day2/.take1.wav.partial-$(hostname)-$ended-0"
echo partial >"$stale"

# The recipe of the README, as it stands there.
batch() {
  (cd recordings && find . -type f \( -iname '*.wav' -o -iname '*.flac' -o -iname '*.mp3' \
    -o -iname '*.ogg' -o -iname '*.opus' \) | sort | parallel --jobs 3 --joblog ../batch.log \
    --resume-failed 'xarphost process -q {} --out-dir ../cleaned/{//} --settings speech')
}

status=0
batch >first.txt 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the first run should count one failed job, not $status"
grep -q "day2/take2.wav" first.txt || fail "the broken file is not named in the messages"
awk 'NR > 1 && $7 == 2 { n++ } END { exit n == 1 ? 0 : 1 }' batch.log ||
  fail "the joblog should show one job that exited 2"
[ ! -e cleaned/day2/take2.wav ] || fail "the broken file has an output"
[ "$(find cleaned -type f ! -name '.*' | wc -l)" -eq 7 ] || fail "seven outputs expected"
[ -s cleaned/day1/take4.wav ] && [ -s cleaned/day1/take5.flac ] ||
  fail "the MP3's output should be WAV, the FLAC's FLAC"
[ ! -e "$stale" ] || fail "the stale temporary was not removed"

sox -n -r 48000 -c 4 -b 24 recordings/day2/take2.wav synth 1 pinknoise vol 0.1
before=$(stat -c %Y cleaned/day1/take1.wav)
batch >second.txt 2>&1 || fail "the second run failed: $(cat second.txt)"
[ "$(awk 'NR > 1' batch.log | wc -l)" -eq 9 ] || fail "the second run should run one file"
[ "$(find cleaned -type f ! -name '.*' | wc -l)" -eq 8 ] || fail "eight outputs expected"
[ "$(stat -c %Y cleaned/day1/take1.wav)" = "$before" ] || fail "a finished file was redone"
if find . -name '*.partial-*' | grep -q .; then fail "temporary files left"; fi
echo "parallel batch: the recipe ran, failed one file, and its retry finished the batch"
