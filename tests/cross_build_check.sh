#!/usr/bin/env bash
# The same result on every build: one noisy recording of real speech goes through the x86-64
# Linux library (native-debug), the i686 Linux library (i686-linux) and the Windows DLL under wine
# (mingw-i686), each loaded by its own build of xarphost, with the default settings and with
# --settings speech; the outputs (32-bit float, so that 16-bit quantisation hides nothing) are
# compared with the native one.
#
# Why a tolerance and not equality: every build computes in SSE2 doubles from the same code, but
# each uses another mathematics library (glibc x86-64, glibc i686, and msvcrt under wine), whose
# sin, cos, exp, log and pow may differ in the last bit; such a difference can pass through the
# recursive noise estimate and the gains into the output. Measured on this recording (and on a
# 16 kHz copy, with every settings set): at most 4 of 1.27 million float samples differ, all in
# the first output frame and by less than 1e-18 of full scale; SNR of the difference about
# 400 dB. The limits, 1e-6 of full scale (a few float steps at full scale, far below hearing) and
# 100 dB, leave a margin of many orders for other libraries, yet a real fault in one build (a
# wrong coefficient, a lost or shifted frame, a NaN) fails them at once.
#
#   tests/cross_build_check.sh      run by scripts/test.sh after the three test builds
set -euo pipefail

cd "$(dirname "$0")/.."
REPO=$PWD
WORK=$REPO/build/cross-build-check
NATIVE=$REPO/build/native-debug/bin
I686=$REPO/build/i686-linux/bin
MINGW=$REPO/build/mingw-i686/bin
VOICES=/usr/share/sounds/alsa
# Largest difference of any sample (full scale 1) and least SNR of the difference.
MAX_DIFF=1e-6
MIN_SNR_DB=100

require() {
  local file=$1 what=$2
  if [ ! -e "$file" ]; then
    echo "cross-build check: $file is missing ($what)" >&2
    exit 1
  fi
}

require "$NATIVE/xarphost" "build the native-debug preset first"
require "$NATIVE/make_recording" "build the native-debug preset first"
require "$NATIVE/compare_audio" "build the native-debug preset first"
require "$I686/xarphost" "build the i686-linux preset first"
require "$MINGW/xarphost.exe" "build the mingw-i686 preset first"
require "$VOICES/Front_Left.wav" "the package alsa-utils brings it"

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

# A wine prefix of our own inside the build tree, removed afterwards.
export VOXCLEAN_WINEPREFIX=$WORK/wineprefix
trap '"$REPO/cmake/wine-run.sh" --cleanup || true' EXIT
"$REPO/cmake/wine-run.sh" --setup

# About 5 s of speech on 4 microphones, white noise at 5 dB SNR.
"$NATIVE/make_recording" --channels 4 --snr 5 --seed 7 clean.wav noisy.wav \
  "$VOICES/Front_Left.wav" "$VOICES/Rear_Right.wav" "$VOICES/Side_Left.wav"

# Runs one build's xarphost; its messages go to a log, shown when it fails.
render() {
  local output=$1
  shift
  if ! "$@" 2>"$output.log"; then
    echo "cross-build check: rendering $output failed:" >&2
    cat "$output.log" >&2
    exit 1
  fi
}

failures=0
for settings in defaults speech; do
  options=(--align --format float)
  if [ "$settings" != defaults ]; then
    options+=(--settings "$settings")
  fi
  render "native-$settings.wav" \
    "$NATIVE/xarphost" process noisy.wav "native-$settings.wav" "${options[@]}"
  render "i686-$settings.wav" \
    "$I686/xarphost" process noisy.wav "i686-$settings.wav" "${options[@]}"
  # Relative paths: wine maps the current directory to a drive of its own.
  render "mingw-$settings.wav" "$REPO/cmake/wine-run.sh" \
    "$MINGW/xarphost.exe" process noisy.wav "mingw-$settings.wav" "${options[@]}"
  for build in i686 mingw; do
    echo -n "$settings, $build: "
    "$NATIVE/compare_audio" "native-$settings.wav" "$build-$settings.wav" \
      --max-diff "$MAX_DIFF" --min-snr "$MIN_SNR_DB" || failures=$((failures + 1))
  done
done

# The comparison itself must see a difference where there is one: the denoised output against
# the noisy input is far outside the limits (exit code 1).
status=0
"$NATIVE/compare_audio" noisy.wav native-defaults.wav --max-diff "$MAX_DIFF" \
  --min-snr "$MIN_SNR_DB" >/dev/null || status=$?
if [ $status -ne 1 ]; then
  echo "cross-build check: compare_audio does not tell the denoised output from its input" >&2
  failures=$((failures + 1))
fi

if [ $failures -ne 0 ]; then
  echo "cross-build check: $failures comparisons failed: a rendering differs from the native one" \
    "by more than $MAX_DIFF of full scale or with less than $MIN_SNR_DB dB SNR (files in $WORK)" >&2
  exit 1
fi
echo "cross-build check: the i686 Linux and Windows builds agree with the native one" \
  "(max difference $MAX_DIFF of full scale, SNR of the difference at least $MIN_SNR_DB dB)"
