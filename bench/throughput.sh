#!/usr/bin/env bash
# Throughput of `xarphost process` against SpeexDSP's preprocessor (bench/speex_runner.cpp, which
# reads and writes the files with xarphost's own audio file code), each run on one core.
#
#   bench/throughput.sh [--quick] [--repeats R] [--core C] [--seconds S]
#
# Makes noisy speech recordings at 16 and 48 kHz with 2 and 8 channels (16-bit PCM, the talker's
# voice from alsa-utils' samples, white noise at 5 dB SNR), runs both programs on each under
# `taskset -c C`, interleaved, R times, and prints for each recording and for all four together
# the channel-seconds of audio per CPU-second (user and system time of the whole process) of
#   xarphost      `xarphost process IN OUT` with the default settings
#   speex runner  the preprocessor, noise suppression only, 20 ms frames, one state per channel
#   file I/O      `speex_runner --copy`: reading and writing alone, the share of both that is
#                 not denoising
# and the ratio xarphost / speex runner (the goal: at least 2). Then the start-up and tear-down
# cost of each program, the CPU time of one whole run on a 0.1 s file (48 kHz, 2 channels; the
# mean of a batch of runs), and their ratio (the goal: xarphost at most 1). Figures are medians
# of the repeats. --quick (the test command's benchmark step) makes 1 s recordings and runs once,
# a check that the script works, not a measurement.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/packages.sh

repeats=5
core=$(($(nproc) - 1))
seconds=10
startup_runs=40
while [ $# -gt 0 ]; do
  case $1 in
    --quick) repeats=1 seconds=1 startup_runs=3 ;;
    --repeats) repeats=$2 && shift ;;
    --core) core=$2 && shift ;;
    --seconds) seconds=$2 && shift ;;
    *) echo "usage: bench/throughput.sh [--quick] [--repeats R] [--core C] [--seconds S]" >&2; exit 2 ;;
  esac
  shift
done

# SpeexDSP for the runner, sox to resample the voice to 16 kHz and store 16-bit samples,
# alsa-utils for the voice.
install_packages --no-install-recommends libspeexdsp-dev sox alsa-utils
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j 8 --target xarphost VoxClean speex_runner make_recording \
  >/dev/null
bin=$PWD/build/native-release/bin
work=$PWD/build/throughput
mkdir -p "$work"

voices=()
for name in Front_Center Front_Left Front_Right Rear_Center Rear_Left Rear_Right Side_Left Side_Right; do
  voices+=("/usr/share/sounds/alsa/$name.wav")
done

# make_recording writes float samples; sox stores them as 16-bit PCM without dither. The voice
# samples are repeated until the recording lasts the seconds asked for, and cut there.
make_recordings() {
  local rate channels
  for rate in 16000 48000; do
    local speech=()
    local voice
    for voice in "${voices[@]}"; do
      local resampled="$work/voice-$rate-$(basename "$voice")"
      [ -f "$resampled" ] || sox -V1 "$voice" -r "$rate" "$resampled"
      speech+=("$resampled")
    done
    speech+=("${speech[@]}" "${speech[@]}")
    for channels in 2 8; do
      local name="$work/noisy-$((rate / 1000))k-${channels}ch"
      "$bin/make_recording" --channels "$channels" --lead-in 0.5 --pause 0.3 \
        "$work/clean.wav" "$name-float.wav" "${speech[@]}" >/dev/null
      sox -V1 -D "$name-float.wav" -b 16 -e signed-integer "$name.wav" trim 0 "$seconds"
      rm -f "$name-float.wav" "$work/clean.wav"
    done
  done
  sox -V1 -D "$work/noisy-48k-2ch.wav" "$work/short.wav" trim 0 0.1
}

# The CPU seconds (user and system) of one command run on the core, its output discarded.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S'
  local times
  times=$( { time taskset -c "$core" "$@" >/dev/null 2>&1; } 2>&1) || {
    echo "failed: $*" >&2
    return 1
  }
  awk -v t="$times" 'BEGIN { split(t, p, " "); printf "%.4f\n", p[1] + p[2] }'
}

# The CPU seconds of a batch of runs of one command, all on the core.
batch_cpu_seconds() {
  local runs=$1
  shift
  local TIMEFORMAT='%3U %3S'
  local times
  times=$( { time taskset -c "$core" bash -c 'for ((i = 0; i < $0; i++)); do "$@" || exit 1; done' \
    "$runs" "$@" >/dev/null 2>&1; } 2>&1) || {
    echo "failed: $*" >&2
    return 1
  }
  awk -v t="$times" -v n="$runs" 'BEGIN { split(t, p, " "); printf "%.6f\n", (p[1] + p[2]) / n }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

recordings=(16k-2ch 16k-8ch 48k-2ch 48k-8ch)
methods=(xarphost speex copy)
# The command of one method, into the array cmd.
command_for() {
  local method=$1 input=$2 output=$3
  case $method in
    xarphost) cmd=("$bin/xarphost" process "$input" "$output") ;;
    speex) cmd=("$bin/speex_runner" "$input" "$output") ;;
    copy) cmd=("$bin/speex_runner" --copy "$input" "$output") ;;
  esac
}

main() {
  make_recordings
  local results="$work/results.txt"
  : >"$results"
  local r name method
  for ((r = 1; r <= repeats; r++)); do
    for name in "${recordings[@]}"; do
      for method in "${methods[@]}"; do
        command_for "$method" "$work/noisy-$name.wav" "$work/out-$method.wav"
        echo "$r $name $method $(cpu_seconds "${cmd[@]}")" >>"$results"
      done
    done
    for method in xarphost speex; do
      command_for "$method" "$work/short.wav" "$work/out-$method.wav"
      echo "$r short $method $(batch_cpu_seconds "$startup_runs" "${cmd[@]}")" >>"$results"
    done
  done

  # Channel-seconds of audio per CPU-second, the median of the repeats; "all" adds up the four.
  local -A audio
  for name in "${recordings[@]}"; do
    audio[$name]=$(awk -v s="$seconds" -v c="${name#*-}" 'BEGIN { print s * int(c) }')
  done
  speed() {
    local name=$1 method=$2
    if [ "$name" = all ]; then
      awk -v m="$method" -v a="${audio[16k-2ch]} ${audio[16k-8ch]} ${audio[48k-2ch]} ${audio[48k-8ch]}" '
        BEGIN { split(a, v, " "); for (i in v) total += v[i] }
        $3 == m && $2 != "short" { cpu[$1] += $4 }
        END { for (r in cpu) print total / cpu[r] }' "$results" | median
    else
      awk -v n="$name" -v m="$method" -v a="${audio[$name]}" \
        '$2 == n && $3 == m { print a / $4 }' "$results" | median
    fi
  }

  echo
  echo "Throughput on one core (taskset -c $core), $repeats repeats, ${seconds} s recordings, 16-bit PCM:"
  echo "channel-seconds of audio per CPU-second, whole process"
  printf '  %-18s %10s %14s %10s %12s\n' recording xarphost "speex runner" ratio "file I/O"
  local x s c
  for name in "${recordings[@]}" all; do
    x=$(speed "$name" xarphost)
    s=$(speed "$name" speex)
    c=$(speed "$name" copy)
    local label=$name
    [ "$name" = all ] && label="all four"
    printf '  %-18s %10.0f %14.0f %9.2fx %12.0f\n' "$label" "$x" "$s" \
      "$(awk -v x="$x" -v s="$s" 'BEGIN { print x / s }')" "$c"
  done
  echo "  (goal: xarphost at least 2x the speex runner; file I/O is speex_runner --copy)"

  local startup_x startup_s
  startup_x=$(awk '$2 == "short" && $3 == "xarphost" { print $4 }' "$results" | median)
  startup_s=$(awk '$2 == "short" && $3 == "speex" { print $4 }' "$results" | median)
  echo
  echo "Start-up and tear-down: CPU time of one run on a 0.1 s file (48 kHz, 2 channels),"
  echo "mean of $startup_runs runs, median of $repeats repeats:"
  awk -v x="$startup_x" -v s="$startup_s" 'BEGIN {
    printf "  xarphost %.2f ms, speex runner %.2f ms: ratio %.2f (goal: at most 1)\n",
           1e3 * x, 1e3 * s, x / s }'
}

main
