#!/usr/bin/env bash
# The LV2 bundle in real hosts: the descriptions parse (serdi), lv2info lists every variant with
# the ports of `xarphost info` and the defaults of `speech`, lv2apply renders the demo-like
# recording through the 4-channel variant as `xarphost process --align` does (the defaults and
# speech presets, after the reported latency, within 1e-6 of full scale) and a mono recording
# through the mono variant, with the ports as they start, as `xarphost process --settings speech
# --lead-in 0 --align` does, and jalv runs the 2-channel variant under JACK's dummy back end with control
# changes, one of which rebuilds the effect and changes the latency it reports.
#
#   tests/lv2/lv2_hosts_test.sh BUILD_DIR     (BUILD_DIR holds bin/ and lib/lv2/VoxClean.lv2)
set -euo pipefail

REPO=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "$1" && pwd)
BIN=$BUILD/bin
BUNDLE=$BUILD/lib/lv2/VoxClean.lv2
WORK=$BUILD/lv2-hosts
VOICES=/usr/share/sounds/alsa
export LV2_PATH=$BUILD/lib/lv2
TOOLS=$REPO/tests/lv2

for tool in serdi lv2info lv2apply jalv jackd python3; do
  command -v "$tool" >/dev/null || { echo "lv2 hosts test: $tool is missing" >&2; exit 1; }
done

# A sanitized build's plug-in needs the sanitizer runtime loaded first in a host of its own.
HOST_ENV=()
if ldd "$BUNDLE/VoxClean.so" | grep -q libasan; then
  HOST_ENV=(env "LD_PRELOAD=$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)"
            ASAN_OPTIONS=detect_leaks=0)
fi

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"

echo "-- the descriptions parse"
for file in "$BUNDLE"/*.ttl; do
  serdi -q -o ntriples "$file" >/dev/null
done

echo "-- lv2info lists every variant with the ports of xarphost info"
"$BIN/xarphost" info >panel.txt
"$BIN/xarphost" settings >settings.txt
for variant in mono 2 4 8 16; do
  if [ "$variant" = mono ]; then
    uri=urn:voxclean:lv2:mono name="VoxClean (mono)" channels=1
  else
    uri="urn:voxclean:lv2:${variant}ch" name="VoxClean ($variant channels)" channels=$variant
  fi
  lv2info "$uri" >"lv2info-$variant.txt"
  grep -qF "Name:              $name" "lv2info-$variant.txt"
  python3 "$TOOLS/compare_ports.py" "lv2info-$variant.txt" panel.txt settings.txt "$channels"
done

echo "-- lv2apply against xarphost process --align"
"$BIN/make_recording" --channels 4 --snr 5 --seed 7 clean.wav noisy16.wav \
  "$VOICES/Front_Left.wav" "$VOICES/Rear_Right.wav" "$VOICES/Side_Left.wav" >/dev/null
python3 "$TOOLS/wav_float.py" convert noisy16.wav noisy.wav
# The port values of a preset of the 4-channel variant, as lv2apply's -c options.
preset_options() {
  serdi -q -o ntriples "$BUNDLE/presets.ttl" | python3 -c '
import re, sys
uri = sys.argv[1]
triples = [re.match(r"(\S+) (\S+) (.*) \.$", l).groups() for l in sys.stdin if l.strip()]
ports = [o for s, p, o in triples if s == uri and p.endswith("lv2core#port>")]
for node in ports:
    sym = [o for s, p, o in triples if s == node and p.endswith("lv2core#symbol>")][0]
    val = [o for s, p, o in triples if s == node and p.endswith("presets#value>")][0]
    print("-c", sym.split("\"")[1], val.split("\"")[1])
' "<urn:voxclean:lv2:4ch:preset:$1>"
}
for settings in defaults speech; do
  # lv2apply takes port values only: the settings that no port carries (the quiet level and the
  # low bands' bias) stay as the plug-in starts them, speech's, whatever the preset's state says;
  # and a stream has no lead-in.
  xarphost_options=(--set quiet_level_db=-80 --set low_band_bias=4)
  [ "$settings" = defaults ] || xarphost_options=(--settings "$settings" --lead-in 0)
  "$BIN/xarphost" process noisy.wav "xarphost-$settings.wav" --align --format float \
    "${xarphost_options[@]}" 2>/dev/null
  # shellcheck disable=SC2046
  "${HOST_ENV[@]}" lv2apply $(preset_options "$settings") -i noisy.wav -o "lv2-$settings.wav" \
    urn:voxclean:lv2:4ch
  # The latency the plug-in reports: twice the internal frame (the engine's and the buffering's).
  frame=$(python3 -c '
import sys
rate = int(sys.argv[1]); settings = sys.argv[2]
own = {32000: 512, 44100: 1024, 48000: 1024}.get(rate, 256)
speech = {16000: 128, 44100: 512, 48000: 512}
print(speech.get(rate, own) if settings == "speech" else own)
' "$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(40); print(struct.unpack("<I", d[24:28])[0])' noisy.wav)" "$settings")
  echo "$settings: internal frame $frame, latency $((2 * frame))"
  python3 "$TOOLS/wav_float.py" compare "xarphost-$settings.wav" "lv2-$settings.wav" \
    $((2 * frame)) 1e-6
done

echo "-- lv2apply through the mono variant, ports as they start, against xarphost --settings speech"
"$BIN/make_recording" --channels 1 --snr 5 --seed 11 clean-mono.wav noisy-mono16.wav \
  "$VOICES/Front_Center.wav" "$VOICES/Rear_Left.wav" >/dev/null
python3 "$TOOLS/wav_float.py" convert noisy-mono16.wav noisy-mono.wav
"$BIN/xarphost" process noisy-mono.wav xarphost-mono.wav --align --format float --settings speech \
  --lead-in 0 2>/dev/null
"${HOST_ENV[@]}" lv2apply -i noisy-mono.wav -o lv2-mono.wav urn:voxclean:lv2:mono
# speech at 48 kHz: an internal frame of 512, a latency of 1024.
python3 "$TOOLS/wav_float.py" compare xarphost-mono.wav lv2-mono.wav 1024 1e-6

echo "-- jalv with JACK's dummy back end"
export JACK_DEFAULT_SERVER=voxclean-lv2-test-$$
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >jackd.log 2>&1 &
jackd_pid=$!
trap 'kill "$jackd_pid" 2>/dev/null || true; wait "$jackd_pid" 2>/dev/null || true' EXIT
sleep 1
status=0
# "monitors" prints the output ports: the latency before the changes, after the rebuild, and
# after the defaults preset (jalv applies a preset once "presets" has loaded them).
{ sleep 2; echo monitors; echo "gain_out_db = 0"; echo "internal_framesize_pot2 = 256"; sleep 2
  echo monitors; echo presets; echo "preset urn:voxclean:lv2:2ch:preset:defaults"; sleep 2
  echo monitors; sleep 1; } |
  timeout 10 "${HOST_ENV[@]}" jalv -p -n voxclean-test urn:voxclean:lv2:2ch >jalv.log 2>&1 ||
  status=$?
# jalv runs until it is stopped: the timeout (124) ends a run that went well.
if [ $status -ne 124 ] && [ $status -ne 0 ]; then
  echo "jalv failed ($status):" >&2
  cat jalv.log jackd.log >&2
  exit 1
fi
# The latency of the rebuilt effect, twice 256, then with the defaults, twice 1024.
if ! grep -q "^Plugin: *urn:voxclean:lv2:2ch" jalv.log ||
  ! grep -q "internal_framesize_pot2 = 256" jalv.log || ! grep -q "latency = 512" jalv.log ||
  ! grep -q "latency = 2048" jalv.log; then
  echo "jalv did not run the plug-in with the control changes:" >&2
  cat jalv.log >&2
  exit 1
fi
echo "jalv ran the 2-channel variant for 10 s (JACK dummy back end, 48 kHz, 256-sample blocks)"
echo "with a gain change, a frame-size change (a rebuild on jalv's worker; latency 512 after it)"
echo "and the defaults preset (latency 2048 after it)"
echo "lv2 hosts test: ok"
