#!/usr/bin/env bash
# Checks that a change meant to make xarphost faster leaves every output byte as it was: builds
# xarphost and the effect of a reference commit (default: main) and of the working tree, renders
# the same sweep of files with both and compares the outputs byte for byte.
#
#   bench/same_output.sh [REF]
#
# The sweep: recordings at 16, 44.1 and 48 kHz with 1, 2, 3 and 8 channels in PCM 16, 24 and 32
# bits and float (and one in 8-bit PCM, u-law and A-law), each written in its own format, in
# every format with --align, in every format with the speech settings and +48 dB of output gain
# (so that integer formats clip), through standard input and output, as 24-bit FLAC, with a
# host frame of 256, and with the named sets (their lead-ins) aligned, at a host frame of 4096 and
# with the shelving on the output.
# A run that fails leaves no file, so a run that fails with one build only shows as a difference.
# Prints the files that differ and exits non-zero if any does.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/packages.sh

ref=${1:-main}
install_packages --no-install-recommends sox alsa-utils
work=$PWD/build/same-output
rm -rf "$work/ref-source" "$work/ref" "$work/new"
mkdir -p "$work/ref-source" "$work/inputs"

echo "== building $ref and the working tree"
git archive "$ref" | tar -x -C "$work/ref-source"
cmake -S "$work/ref-source" -B "$work/ref-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVOXCLEAN_TESTS=OFF >/dev/null
cmake --build "$work/ref-build" -j 8 --target xarphost VoxClean >/dev/null
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j 8 --target xarphost VoxClean make_recording >/dev/null

echo "== making the inputs"
in=$work/inputs
voice=/usr/share/sounds/alsa
bin=build/native-release/bin
"$bin/make_recording" --channels 8 "$in/clean.wav" "$in/n48-8.wav" \
  "$voice/Front_Center.wav" "$voice/Front_Left.wav" >/dev/null
"$bin/make_recording" --channels 3 "$in/clean.wav" "$in/n48-3.wav" "$voice/Rear_Left.wav" >/dev/null
sox -V1 "$in/n48-3.wav" -r 44100 "$in/n44-3.wav"
sox -V1 "$in/n48-3.wav" -r 16000 "$in/n16-2.wav" remix 1 2
sox -V1 "$in/n48-3.wav" "$in/n48-1.wav" remix 1
inputs=()
for name in n48-8 n44-3 n16-2 n48-1; do
  sox -V1 -D "$in/$name.wav" -b 16 -e signed-integer "$in/$name-pcm16.wav"
  sox -V1 -D "$in/$name.wav" -b 24 -e signed-integer "$in/$name-pcm24.wav"
  sox -V1 -D "$in/$name.wav" -b 32 -e signed-integer "$in/$name-pcm32.wav"
  sox -V1 "$in/$name.wav" -b 32 -e floating-point "$in/$name-float.wav"
  inputs+=("$in/$name-pcm16.wav" "$in/$name-pcm24.wav" "$in/$name-pcm32.wav" "$in/$name-float.wav")
done
sox -V1 -D "$in/n44-3.wav" -b 8 -e unsigned-integer "$in/n44-3-pcm8.wav"
sox -V1 "$in/n44-3.wav" -e mu-law "$in/n44-3-ulaw.wav"
sox -V1 "$in/n44-3.wav" -e a-law "$in/n44-3-alaw.wav"
inputs+=("$in/n44-3-pcm8.wav" "$in/n44-3-ulaw.wav" "$in/n44-3-alaw.wav")

# render XARPHOST OUTDIR: the sweep with one build.
render() {
  local xarphost=$1 out=$2 input name format
  mkdir -p "$out"
  for input in "${inputs[@]}"; do
    name=$(basename "$input" .wav)
    "$xarphost" process "$input" "$out/$name.wav" >/dev/null 2>&1 || true
    for format in pcm8 pcm16 pcm24 pcm32 float ulaw alaw; do
      "$xarphost" process "$input" "$out/$name-$format-align.wav" --format $format --align \
        >/dev/null 2>&1 || true
      "$xarphost" process "$input" "$out/$name-$format-loud.wav" --format $format \
        --settings speech --set "Gain Out [dB]=48" >/dev/null 2>&1 || true
    done
    "$xarphost" process - - <"$input" >"$out/$name-streams.wav" 2>/dev/null || true
    "$xarphost" process "$input" "$out/$name.flac" --format pcm24 >/dev/null 2>&1 || true
    "$xarphost" process "$input" "$out/$name-frame256.wav" --frame 256 >/dev/null 2>&1 || true
    "$xarphost" process "$input" "$out/$name-speech-align.wav" --settings speech --align \
      >/dev/null 2>&1 || true
    "$xarphost" process "$input" "$out/$name-strong-frame4096.wav" --settings speech-strong \
      --frame 4096 >/dev/null 2>&1 || true
    "$xarphost" process "$input" "$out/$name-speech-shelved.wav" --settings speech \
      --set "Shelving Position=Down-Stream" --set "LP Freq / Gain / Order=200,6,4" \
      >/dev/null 2>&1 || true
  done
}

echo "== rendering"
render "$work/ref-build/bin/xarphost" "$work/ref"
render "$PWD/$bin/xarphost" "$work/new"
files=$(find "$work/ref" -type f | wc -l)
if diff -rq "$work/ref" "$work/new"; then
  echo "all $files outputs are byte for byte the same as those of $ref"
else
  echo "FAILED: outputs differ from those of $ref"
  exit 1
fi
