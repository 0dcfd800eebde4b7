#!/usr/bin/env bash
# The main job on a Debian 12 machine: installs the packages it needs (only those missing), builds
# the release effect library and the stand-in host xarphost, and shows the effect through the
# host. Each step is one function; main lists them in order.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/packages.sh

PRESET=native-release
BIN=build/$PRESET/bin

install_demo_packages() {
  install_packages --no-install-recommends \
    g++ cmake ninja-build pkg-config libsndfile1-dev libbenchmark-dev libfftw3-dev
}

build_release() {
  cmake --preset "$PRESET"
  cmake --build --preset "$PRESET" -j "$(nproc)"
}

# The effect's name, its default properties and its controls, as the host sees them.
show_effect_info() {
  "$BIN/xarphost" info
}

main() {
  echo "== installing packages"
  install_demo_packages
  echo "== building $PRESET"
  build_release
  echo "== xarphost info"
  show_effect_info
}

main "$@"
