#!/usr/bin/env bash
# Runs every test of VoxClean on a Debian 12 machine: installs the packages it needs (only those
# missing), then configures, builds and runs the tests of
#   native-debug   x86-64 Linux with AddressSanitizer and UBSan
#   i686-linux     32-bit Linux (-m32): the 32-bit binary layout
#   mingw-i686     the Windows DLL and programs, tests under wine
# each twice: with the vector instructions the machine supports (AVX2 where it has them), and
# with VOXCLEAN_SIMD=sse2, which makes the library use its SSE2 kernels;
# and builds native-release (the benchmarks, each run once briefly so they keep working); then
# builds, installs and tests the Python package (tests/python_test.sh);
# builds the tree embedded in another CMake project (tests/embed); checks that the three builds
# give the same output (tests/cross_build_check.sh) and runs the
# README's example commands (tests/readme_commands_test.sh) and its batch recipe with GNU parallel
# (tests/parallel_batch_test.sh), runs the LV2 plug-in in real hosts (tests/lv2/lv2_hosts_test.sh)
# and as the README's PipeWire microphone (tests/lv2/pipewire_chain_test.sh), and runs the fuzzers
# for a minute in all
# (fuzz/run.sh; FUZZ_SECONDS sets another bound).
# Exits non-zero if any step fails; prints a summary with the time of each step.
set -uo pipefail

cd "$(dirname "$0")/.."
source scripts/packages.sh

# JOBS=N limits the parallel builds and tests (a machine shared with other work).
JOBS=${JOBS:-$(nproc)}
TEST_PRESETS=(native-debug i686-linux mingw-i686)
summary=()
failed=0

# Runs one named step, recording its outcome and duration for the summary.
step() {
  local name=$1
  shift
  echo
  echo "== $name"
  local start=$SECONDS status=0
  "$@" || status=$?
  local took=$((SECONDS - start))
  if [ $status -eq 0 ]; then
    summary+=("$(printf '%-28s ok     %4ds' "$name" $took)")
  else
    summary+=("$(printf '%-28s FAILED %4ds' "$name" $took)")
    failed=1
  fi
  return $status
}

# alsa-utils brings the recorded voice samples (/usr/share/sounds/alsa) of the denoising test;
# clang and its runtime build the fuzzers, llvm-14's symbolizer makes their findings' stacks
# readable; sox checks the WAV files that xarphost writes and makes the batch test's recordings,
# which GNU parallel processes, and with its MP3 codec the MP3s of the README's mixed-format
# trees; SpeexDSP serves the throughput benchmark (bench/throughput.sh); the Python package
# builds with pybind11 and Python's headers, and its tests use numpy, pytest, soundfile and
# matplotlib in a venv of Debian's Python, and Dask's distributed (dask-scheduler, dask-worker)
# for the batch path's cluster on 127.0.0.1; PipeWire, WirePlumber and D-Bus run the README's
# PipeWire microphone, which numpy and soundfile compare with xarphost's output.
install_test_packages() {
  install_packages --no-install-recommends \
    g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev \
    libsndfile1-dev libfftw3-dev g++-multilib g++-mingw-w64-i686-posix wine wine32:i386 \
    alsa-utils clang libclang-rt-14-dev llvm-14 lv2-dev lilv-utils serdi jalv jackd2 python3 \
    sox libsox-fmt-mp3 parallel libspeexdsp-dev python3-dev python3-venv python3-setuptools \
    python3-pybind11 python3-numpy python3-pytest python3-soundfile python3-matplotlib \
    python3-distributed pipewire pipewire-bin wireplumber dbus
}

configure() { cmake --preset "$1"; }
# The tree embedded in another project with add_subdirectory (tests/embed), built and run.
embedded_build() {
  cmake -S tests/embed -B build/embed -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    cmake --build build/embed -j "$JOBS" && build/embed/embedded
}
build() { cmake --build --preset "$1" -j "$JOBS"; }
run_tests() { ctest --preset "$1" -j "$JOBS" </dev/null; }
run_tests_sse2() { VOXCLEAN_SIMD=sse2 ctest --preset "$1" -j "$JOBS" </dev/null; }

# Each benchmark program once, with the shortest measuring time: a check that it runs, and that
# it heeds --benchmark_color=false (no terminal escape in its output); and the throughput script
# on short recordings.
run_benchmarks_once() {
  local program output status=0
  for program in $(benchmark_programs); do
    echo "-- $program"
    output=$("$program" --benchmark_min_time=0.01 --benchmark_color=false) || status=1
    printf '%s\n' "$output"
    if [[ $output == *$'\033'* ]]; then
      echo "$program colours its output despite --benchmark_color=false" >&2
      status=1
    fi
  done
  echo "-- bench/throughput.sh --quick"
  bench/throughput.sh --quick || status=1
  return $status
}

# The benchmark programs are named after their bench/NAME_bench.cpp.
benchmark_programs() {
  find build/native-release/bin -maxdepth 1 -type f -executable -name '*_bench' | sort
}

test_preset() {
  local preset=$1
  step "$preset configure" configure "$preset" &&
    step "$preset build" build "$preset" || return 0
  step "$preset test" run_tests "$preset"
  step "$preset test (SSE2)" run_tests_sse2 "$preset"
}

main() {
  local start=$SECONDS
  if step "install packages" install_test_packages; then
    local preset
    for preset in "${TEST_PRESETS[@]}"; do
      test_preset "$preset"
    done
    step "native-release configure" configure native-release &&
      step "native-release build" build native-release &&
      step "benchmarks (one quick run)" run_benchmarks_once
    # The Python package built, installed in a venv and tested against native-release's xarphost.
    step "Python package" tests/python_test.sh build/native-release/bin/xarphost
    step "embedded CMake tree" embedded_build
    step "cross-build check" tests/cross_build_check.sh
    # The LV2 bundle of the native-debug build in lv2info, lv2apply and jalv (JACK dummy back end).
    step "LV2 hosts" tests/lv2/lv2_hosts_test.sh build/native-debug
    # The README's PipeWire microphone on a headless PipeWire of its own; the daemon loads the
    # release bundle (the sanitized one would need the sanitizer runtime in the daemon).
    step "PipeWire chain" tests/lv2/pipewire_chain_test.sh build/native-release
    step "README commands" tests/readme_commands_test.sh
    step "GNU parallel batch" tests/parallel_batch_test.sh
    # The effect's operation table and xarphost's readers and command line under the fuzzers
    # (clang, ASan, UBSan): the kept crash inputs replayed, then bounded runs from the seed
    # corpora; any finding fails.
    step "fuzzers (${FUZZ_SECONDS:-60} s)" fuzz/run.sh "${FUZZ_SECONDS:-60}"
  fi

  echo
  echo "== summary"
  printf '%s\n' "${summary[@]}"
  printf '%-28s        %4ds\n' "total" $((SECONDS - start))
  if [ $failed -ne 0 ]; then
    echo "FAILED"
    return 1
  fi
  echo "all passed"
}

main "$@"
