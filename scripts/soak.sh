#!/usr/bin/env bash
# Soak test of the effect (not part of the default test run): hours of audio through 64 channels
# with random control changes between blocks; checks finite output, no growth of memory, and
# that the effect still denoises like a new one afterwards. Prints the figures.
#
#   scripts/soak.sh [hours]       (default 2, or SOAK_HOURS; further options: SOAK_ARGS, e.g.
#                                  "--channels 64 --rate 48000 --frame 1024 --seed 1")
#
# Builds with the fuzzer's project (fuzz/CMakeLists.txt) in SOAK_BUILD_DIR (default build/soak).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
hours="${1:-${SOAK_HOURS:-2}}"
build="${SOAK_BUILD_DIR:-$root/build/soak}"

# Tools, installed only when missing.
source "$root/scripts/packages.sh"
install_packages clang libclang-rt-14-dev cmake ninja-build

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target voxclean_soak
# shellcheck disable=SC2086
"$build/voxclean_soak" --hours "$hours" ${SOAK_ARGS:-}
