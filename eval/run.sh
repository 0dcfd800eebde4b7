#!/usr/bin/env bash
# The evaluation on a Debian 12 machine: installs the packages it needs (only those missing:
# Debian's, and RNNoise's WebAssembly build from the npm registry, checked against the hash in
# eval/rnnoise/package-lock.json), builds the release effect library, xarphost and the
# evaluation program, prepares clean speech from Debian's recorded voice samples (alsa-utils)
# and spoken letters and words (klettres-data) at 16 and 48 kHz, then mixes noisy recordings,
# denoises them with the defaults, each named settings set and the yardsticks (SpeexDSP's
# preprocessor, RNNoise, WebRTC's noise suppression), and prints the table of results (also
# written to build/eval-release/evaluation.md). Not part of the test command: it takes a few
# minutes.
#
#   eval/run.sh [--files N] [--jobs N] [--seed S] [--keep]
#
# The options go to the evaluation program (default: 60 recordings, one job per processor).
set -euo pipefail

cd "$(dirname "$0")/.."
# shellcheck source=scripts/packages.sh
source scripts/packages.sh

BUILD=build/eval-release
CORPUS=$BUILD/corpus
WORK=$BUILD/work
RNNOISE=$BUILD/rnnoise

install_eval_packages() {
  install_packages --no-install-recommends \
    g++ cmake ninja-build pkg-config libsndfile1-dev \
    sox libsox-fmt-all alsa-utils klettres-data libspeexdsp-dev libwebrtc-audio-processing-dev \
    nodejs
  # Debian's nodejs comes without npm; other builds of it bring their own.
  command -v npm >/dev/null 2>&1 || install_packages --no-install-recommends npm
}

# RNNoise's module with its runner in a folder of the build: `npm ci` installs exactly the
# version in the lock file, checks it against the lock file's hash and runs no install scripts.
install_rnnoise() {
  mkdir -p "$RNNOISE"
  cp eval/rnnoise/package.json eval/rnnoise/package-lock.json eval/rnnoise/rnnoise_runner.mjs \
    "$RNNOISE/"
  if ! cmp -s eval/rnnoise/package-lock.json "$RNNOISE/node_modules/.package-lock.json.installed" \
    2>/dev/null; then
    (cd "$RNNOISE" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp eval/rnnoise/package-lock.json "$RNNOISE/node_modules/.package-lock.json.installed"
  fi
}

# The effect library and xarphost in release form (no tests), and the evaluation program, which
# alone links SpeexDSP and WebRTC's audio processing (its headers as system headers: they are not
# written for our warnings).
build_programs() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOXCLEAN_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target VoxClean xarphost -j "$(nproc)"
  local libraries=()
  read -ra libraries <<<"$(pkg-config --cflags --libs speexdsp webrtc-audio-processing |
    sed 's/-I/-isystem /g')"
  g++ -std=c++17 -O2 -Wall -Wextra -Werror -I. eval/*.cpp "${libraries[@]}" -pthread \
    -o "$BUILD/voxclean_eval"
}

# One source file to mono float WAV at a rate: leading and trailing silence trimmed, peak at
# -3 dBFS. Files left shorter than 0.15 s are dropped.
convert_utterance() {
  local input=$1 output=$2 rate=$3
  sox -q "$input" -e floating-point -b 32 "$output.part.wav" remix - \
    silence 1 0.01 -45d reverse silence 1 0.01 -45d reverse norm -3 rate -v "$rate"
  if awk -v d="$(soxi -D "$output.part.wav")" 'BEGIN { exit !(d >= 0.15) }'; then
    mv "$output.part.wav" "$output"
  else
    rm -f "$output.part.wav"
  fi
}

# The talkers: alsa-utils' eight spoken channel names (Noise.wav is not speech) and every third
# spoken letter or word of klettres-data in English, German, French, Spanish and Italian.
prepare_corpus() {
  local stamp=$CORPUS/.complete
  if [ -f "$stamp" ]; then
    echo "corpus ready in $CORPUS"
    return 0
  fi
  local sources=()
  local name
  for name in Front_Center Front_Left Front_Right Rear_Center Rear_Left Rear_Right \
    Side_Left Side_Right; do
    sources+=("/usr/share/sounds/alsa/$name.wav")
  done
  local klettres=()
  mapfile -t klettres < <(dpkg -L klettres-data |
    grep -E '^/usr/share/klettres/(en|de|fr|es|it)/.*\.ogg$' | LC_ALL=C sort | awk 'NR % 3 == 1')
  sources+=("${klettres[@]}")
  local rate source target
  for rate in 16000 48000; do
    rm -rf "${CORPUS:?}/$rate"
    mkdir -p "$CORPUS/$rate"
    for source in "${sources[@]}"; do
      # A name that says where it came from: alsa_Front_Center, klettres_en_alpha_A, ...
      target=${source#/usr/share/}
      target=${target#sounds/}
      target=${target%.*}
      target=${target//\//_}
      convert_utterance "$source" "$CORPUS/$rate/$target.wav" "$rate" &
      # At most one conversion per processor.
      while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
    done
    wait
  done
  touch "$stamp"
  echo "corpus: $(find "$CORPUS/16000" -name '*.wav' | wc -l) utterances per rate in $CORPUS"
}

run_evaluation() {
  mkdir -p "$WORK"
  "$BUILD/voxclean_eval" --xarphost "$BUILD/bin/xarphost" --node "$(command -v node)" \
    --rnnoise "$RNNOISE/rnnoise_runner.mjs" --corpus "$CORPUS" --work "$WORK" "$@" |
    tee "$BUILD/evaluation.md"
}

main() {
  echo "== installing packages"
  install_eval_packages
  install_rnnoise
  echo "== building"
  build_programs
  echo "== preparing clean speech"
  prepare_corpus
  echo "== evaluating"
  run_evaluation "$@"
}

main "$@"
