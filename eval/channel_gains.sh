#!/usr/bin/env bash
# The largest channel gain that ordinary settings reach on the evaluation's recordings: the
# defaults and each named settings set, each with every speech model (tools/channel_gain_survey).
# The effect limits the channel gain far above it (engine/channel_gain_limit.h). Not part of the
# test command.
#
#   eval/channel_gains.sh [FILE...]   (default: the noisy recordings of eval/run.sh --keep)
#
# Without files it runs the evaluation once with --keep when its recordings are not there.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=build/eval-release
WORK=$BUILD/work

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  if ! compgen -G "$WORK/case*/noisy.wav" >/dev/null; then
    eval/run.sh --keep
  fi
  mapfile -t files < <(find "$WORK" -name noisy.wav | LC_ALL=C sort)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOXCLEAN_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target channel_gain_survey -j "$(nproc)"
"$BUILD/bin/channel_gain_survey" "${files[@]}"
