#!/usr/bin/env bash
# The demo's example recording, its denoising and its measurement, which the README's table
# shows: sourced by scripts/demo.sh (with BIN and OUT set), or run on its own with the programs'
# folder and an output folder, which prints the table (tests/readme_commands_test.sh compares it
# with the README's):
#
#   scripts/demo_measurement.sh BIN OUT
VOICES=/usr/share/sounds/alsa
# The spoken channel names of alsa-utils, in this order (Noise.wav is not speech).
UTTERANCES=(Front_Center Front_Left Front_Right Rear_Center Rear_Left Rear_Right Side_Left Side_Right)
CHANNELS=4
NOISE=white
SNR_DB=5
SEED=1

# The utterances one after another with 0.4 s pauses after a second of noise alone, reaching the
# microphones 0.5 ms apart and 1 dB weaker each; independent white noise on every channel.
make_example_recording() {
  local voices=() name
  for name in "${UTTERANCES[@]}"; do
    if [ ! -f "$VOICES/$name.wav" ]; then
      echo "error: $VOICES/$name.wav is missing: the package alsa-utils brings it" >&2
      return 1
    fi
    voices+=("$VOICES/$name.wav")
  done
  mkdir -p "$OUT"
  "$BIN/make_recording" --channels "$CHANNELS" --delay-ms 0.5 --gain-step-db 1 \
    --noise "$NOISE" --snr "$SNR_DB" --seed "$SEED" --lead-in 1 --pause 0.4 \
    "$OUT/clean.wav" "$OUT/noisy.wav" "${voices[@]}"
  echo "clean speech: $OUT/clean.wav"
  echo "noisy recording: $OUT/noisy.wav"
}

# --align removes the effect's latency, so that the outputs line up with the clean speech.
denoise_example() {
  "$BIN/xarphost" process "$OUT/noisy.wav" "$OUT/denoised-defaults.wav" --align ${QUIET:-}
  "$BIN/xarphost" process "$OUT/noisy.wav" "$OUT/denoised-speech.wav" --align --settings speech \
    ${QUIET:-}
}

measure_snr() {
  "$BIN/snr_meter" "$OUT/clean.wav" "$OUT/noisy.wav" \
    "$OUT/denoised-defaults.wav" "$OUT/denoised-speech.wav"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ $# -ne 2 ]; then
    echo "usage: scripts/demo_measurement.sh BIN OUT" >&2
    exit 2
  fi
  BIN=$1
  OUT=$2
  QUIET=-q
  make_example_recording >/dev/null
  denoise_example
  measure_snr
fi
