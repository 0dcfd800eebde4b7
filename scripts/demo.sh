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
# The example recording, its denoising and its measurement (the README's table).
source scripts/demo_measurement.sh

PRESET=native-release
BIN=build/$PRESET/bin
OUT=$PWD/build/demo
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
