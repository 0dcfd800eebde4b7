#!/usr/bin/env bash
# Throughput of `xarphost process` against SpeexDSP's preprocessor (bench/speex_runner.cpp, which
# reads and writes the files with xarphost's own audio file code), each run on one core.
#
#   bench/throughput.sh [--quick] [--repeats R] [--batch B] [--core C] [--seconds S]
#
# Makes noisy speech recordings at 16 and 48 kHz with 2 and 8 channels (16-bit PCM, the talker's
# voice from alsa-utils' samples, white noise at 5 dB SNR), runs both programs on each under
# `taskset -c C`, interleaved, R times, and prints for each recording and for all four together
# the channel-seconds of audio per CPU-second (user and system time of the whole process) of
#   xarphost      `xarphost process IN OUT` with the default settings
#   speech        `xarphost process IN OUT --settings speech`, the settings recommended for speech
#   speex runner  the preprocessor, noise suppression only, 20 ms frames, one state per channel
#   file I/O      `speex_runner --copy`: reading and writing alone, the share of both that is
#                 not denoising; it includes the start and exit of a process, which the copy of
#                 the 0.1 s file measures, and the share is also given without them
# and the ratios xarphost / speex runner and speech / speex runner (the goals: at least 2 and
# 2.9), and speech / xarphost. Then the start-up and tear-down cost of each program, the CPU
# time of one whole run on a 0.1 s file (48 kHz, 2 channels; the mean of a batch of runs), and
# the ratios to the runner's (the goal: xarphost and speech at most 1). Figures are medians of
# the repeats. --quick (the test command's benchmark step) makes 1 s recordings and runs once,
# a check that the script works, not a measurement.
set -euo pipefail

cd "$(dirname "$0")/.."
source scripts/packages.sh

repeats=5
batch=10
core=$(($(nproc) - 1))
seconds=10
startup_runs=40
while [ $# -gt 0 ]; do
  case $1 in
    --quick) repeats=1 seconds=1 startup_runs=3 batch=1 ;;
    --repeats) repeats=$2 && shift ;;
    --batch) batch=$2 && shift ;;
    --core) core=$2 && shift ;;
    --seconds) seconds=$2 && shift ;;
    *) echo "usage: bench/throughput.sh [--quick] [--repeats R] [--batch B] [--core C] [--seconds S]" >&2; exit 2 ;;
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
      local resampled
      resampled="$work/voice-$rate-$(basename "$voice")"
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

# The CPU seconds (user and system) of one run of a command, the mean of a batch of runs on the
# core, its output discarded.
batch_cpu_seconds() {
  local runs=$1
  shift
  local TIMEFORMAT='%3U %3S'
  local times
  # shellcheck disable=SC2016 # the loop is expanded by the inner shell
  times=$( { time taskset -c "$core" bash -c 'for ((i = 0; i < $0; i++)); do "$@" || exit 1; done' \
    "$runs" "$@" >/dev/null 2>&1; } 2>&1) || {
    echo "failed: $*" >&2
    return 1
  }
  awk -v t="$times" -v n="$runs" 'BEGIN { split(t, p, " "); printf "%.6f\n", (p[1] + p[2]) / n }'
}

recordings=(16k-2ch 16k-8ch 48k-2ch 48k-8ch)
methods=(xarphost speech speex copy)
# The command of one method, into the array cmd.
command_for() {
  local method=$1 input=$2 output=$3
  case $method in
    xarphost) cmd=("$bin/xarphost" process "$input" "$output") ;;
    speech) cmd=("$bin/xarphost" process "$input" "$output" --settings speech) ;;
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
        echo "$r $name $method $(batch_cpu_seconds "$batch" "${cmd[@]}")" >>"$results"
      done
    done
    for method in "${methods[@]}"; do
      command_for "$method" "$work/short.wav" "$work/out-$method.wav"
      echo "$r short $method $(batch_cpu_seconds "$startup_runs" "${cmd[@]}")" >>"$results"
    done
  done

  echo
  echo "Throughput on one core (taskset -c $core), $repeats repeats of batches of $batch runs, $seconds s recordings,"
  echo "16-bit PCM:"
  echo "channel-seconds of audio per CPU-second (user and system time of the whole process)"
  report "$results"
}

# The tables from the results (lines: repeat, recording, method, CPU seconds). Each figure is
# the median over the repeats; a ratio is the median of the ratios within each repeat, so that
# a change in the machine's load between repeats does not enter it.
report() {
  awk -v seconds="$seconds" -v runs="$startup_runs" '
    function median(values, n,    i, j, t) {
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
          t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
        }
      return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    function figure(name, method,    r, v) {
      for (r = 1; r <= repeats; r++) v[r] = speed[name, method, r]
      return median(v, repeats)
    }
    function ratio(name, top, bottom,    r, v) {
      for (r = 1; r <= repeats; r++) v[r] = speed[name, top, r] / speed[name, bottom, r]
      return median(v, repeats)
    }
    # The median over the repeats of the difference in CPU seconds of one run of two methods.
    function difference(name, a, b,    r, v) {
      for (r = 1; r <= repeats; r++) v[r] = cpu[name, a, r] - cpu[name, b, r]
      return median(v, repeats)
    }
    { cpu[$2, $3, $1] = $4; if ($1 > repeats) repeats = $1 }
    END {
      split("16k-2ch 16k-8ch 48k-2ch 48k-8ch", names, " ")
      split("xarphost speech speex copy", methods, " ")
      for (r = 1; r <= repeats; r++)
        for (m in methods) {
          total = 0; audio = 0
          for (i in names) {
            channels = substr(names[i], 5) + 0
            speed[names[i], methods[m], r] = seconds * channels / cpu[names[i], methods[m], r]
            total += cpu[names[i], methods[m], r]; audio += seconds * channels
          }
          speed["all", methods[m], r] = audio / total
          cpu["all", methods[m], r] = total
          # For the start-up, the CPU time of one run, as a "speed" of its inverse.
          speed["short", methods[m], r] = 1 / cpu["short", methods[m], r]
        }
      printf "  %-10s %9s %8s %8s %8s %8s %12s %9s\n", "recording", "xarphost", "ratio", "speech",
             "ratio", "/ xarph.", "speex runner", "file I/O"
      names[5] = "all"
      for (i = 1; i <= 5; i++)
        printf "  %-10s %9.0f %7.2fx %8.0f %7.2fx %7.2fx %12.0f %9.0f\n",
               names[i] == "all" ? "all four" : names[i],
               figure(names[i], "xarphost"), ratio(names[i], "xarphost", "speex"),
               figure(names[i], "speech"), ratio(names[i], "speech", "speex"),
               ratio(names[i], "speech", "xarphost"), figure(names[i], "speex"),
               figure(names[i], "copy")
      printf "  (the ratios: over the speex runner, goals at least 2 for xarphost and 2.9 for speech;\n"
      printf "  / xarph.: speech over the defaults; file I/O: speex_runner --copy, reading and writing\n"
      printf "  alone)\n"

      # Where xarphost'"'"'s time goes, all four recordings: reading and writing as the copy does
      # it, and the rest (the effect, with the host'"'"'s handling of its channels).
      for (m = 1; m <= 2; m++) {
        method = m == 1 ? "xarphost" : "speech"
        for (r = 1; r <= repeats; r++) {
          share[r] = cpu["all", "copy", r] / cpu["all", method, r]
          # The start and exit of the copy, as one run of the 0.1 s file costs them, for each of
          # the four recordings: the rest is the reading and writing of the audio.
          audioShare[r] = (cpu["all", "copy", r] - 4 * cpu["short", "copy", r]) / cpu["all", method, r]
          # How much faster the rest would have to be for twice the runner'"'"'s speed.
          rest = cpu["all", method, r] - cpu["all", "copy", r]
          needed[r] = rest / (cpu["all", "speex", r] / 2 - cpu["all", "copy", r])
        }
        c = median(share, repeats)
        printf "  Of %s'"'"'s CPU time, reading and writing take %.0f %%, the effect and the host'"'"'s\n",
               m == 1 ? "xarphost" : "xarphost --settings speech", 100 * c
        printf "  handling of its channels %.0f %%", 100 * (1 - c)
        n = median(needed, repeats)
        if (n > 1) printf "; for 2x, that part would have to be %.2f times as fast.\n", n
        else printf ".\n"
        printf "  Without the start and exit of a process (one copy of the 0.1 s file per recording),\n"
        printf "  reading and writing take %.0f %%.\n", 100 * median(audioShare, repeats)
      }

      printf "\nStart-up and tear-down: CPU time of one whole run on a 0.1 s file (48 kHz, 2 channels),\n"
      printf "the mean of %d runs, median of %d repeats:\n", runs, repeats
      printf "  xarphost %.2f ms, speech %.2f ms, speex runner %.2f ms: ratios %.2f and %.2f\n",
             1e3 / figure("short", "xarphost"), 1e3 / figure("short", "speech"),
             1e3 / figure("short", "speex"), 1 / ratio("short", "xarphost", "speex"),
             1 / ratio("short", "speech", "speex")
      printf "  (goal: at most 1); of which reading and writing alone (speex_runner --copy) %.2f ms;\n",
             1e3 / figure("short", "copy")
      printf "  beyond it, xarphost %.2f ms, speech %.2f ms, the speex runner %.2f ms\n",
             1e3 * difference("short", "xarphost", "copy"),
             1e3 * difference("short", "speech", "copy"),
             1e3 * difference("short", "speex", "copy")
    }' "$1"
}

main
