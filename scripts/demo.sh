#!/usr/bin/env bash
# The main job on a Debian 12 machine: installs the packages it needs (only those missing), builds
# the release effect library, xarphost and the measuring tools, makes an example recording (the
# recorded voice samples of alsa-utils on four microphones, with white noise at 5 dB SNR),
# denoises it with the default settings and with the named set "speech", prints the SNR
# improvement of each measured against the clean speech that was mixed in, and writes before and
# after spectrograms. Everything goes to build/demo/. Each step is one function; main lists them
# in order.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/packages.sh

PRESET=native-release
BIN=build/$PRESET/bin
OUT=$PWD/build/demo
VOICES=/usr/share/sounds/alsa
# The spoken channel names of alsa-utils, in this order (Noise.wav is not speech).
UTTERANCES=(Front_Center Front_Left Front_Right Rear_Center Rear_Left Rear_Right Side_Left Side_Right)
CHANNELS=4
NOISE=white
SNR_DB=5
SEED=1

current_step=""
trap 'echo "demo.sh: failed while ${current_step:-starting}" >&2' ERR

install_demo_packages() {
  install_packages --no-install-recommends \
    g++ cmake ninja-build pkg-config libsndfile1-dev libbenchmark-dev libfftw3-dev \
    alsa-utils sox libsox-fmt-all
}

build_release() {
  cmake --preset "$PRESET"
  cmake --build --preset "$PRESET" -j "$(nproc)"
}

# The effect's name, its default properties and its controls, as the host sees them.
show_effect_info() {
  "$BIN/xarphost" info
}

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
  "$BIN/xarphost" process "$OUT/noisy.wav" "$OUT/denoised-defaults.wav" --align
  "$BIN/xarphost" process "$OUT/noisy.wav" "$OUT/denoised-speech.wav" --align --settings speech
}

measure_snr() {
  "$BIN/snr_meter" "$OUT/clean.wav" "$OUT/noisy.wav" \
    "$OUT/denoised-defaults.wav" "$OUT/denoised-speech.wav"
}

# The first microphone of each file, 0 to 24 kHz.
write_spectrograms() {
  local name
  for name in noisy denoised-defaults denoised-speech; do
    sox -V1 "$OUT/$name.wav" -n remix 1 spectrogram -x 1200 -y 513 -z 100 \
      -t "$name, microphone 1" -o "$OUT/$name.png"
    echo "spectrogram: $OUT/$name.png"
  done
}

run_step() {
  current_step=$1
  shift
  echo
  echo "== $current_step"
  "$@"
}

main() {
  run_step "installing packages" install_demo_packages
  run_step "building $PRESET" build_release
  run_step "xarphost info" show_effect_info
  run_step "making the example recording" make_example_recording
  run_step "denoising it: default settings, then --settings speech" denoise_example
  run_step "measuring the SNR against the clean speech" measure_snr
  run_step "writing spectrograms" write_spectrograms
  echo
  echo "Done: the files are in $OUT/ (noisy.wav before, denoised-*.wav after; *.png spectrograms)."
}

main "$@"
