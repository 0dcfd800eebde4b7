#!/usr/bin/env bash
# The README's PipeWire microphone for real: a headless PipeWire and WirePlumber of their own
# (their own runtime folder and D-Bus session, stopped by process id), the bundle installed and the
# config placed where the README says (in a home folder of the test's own), and:
#   - a config with a wrong URI beside it leaves the daemon running (nofail);
#   - with nothing recording from it, the chain and the microphone stay idle (node.passive);
#   - a noisy mono recording played into a virtual microphone comes out of "VoxClean
#     microphone" as `xarphost process --settings speech --lead-in 0 --align` makes it (a stream
#     has no lead-in), after the chain's delay, which the test measures against the microphone
#     recorded in the same cycles;
#   - what PipeWire reports as the chain's latency.
# Skips, saying why, only where PipeWire cannot start.
#
#   tests/lv2/pipewire_chain_test.sh BUILD_DIR   (BUILD_DIR holds bin/ and lib/lv2/VoxClean.lv2;
#                                                 a build without sanitizers: the daemon loads it)
set -euo pipefail

REPO=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "$1" && pwd)
# The daemon and WirePlumber need a D-Bus session bus: the test runs inside one of its own.
if [ -z "${VOXCLEAN_PIPEWIRE_SESSION:-}" ]; then
  exec env VOXCLEAN_PIPEWIRE_SESSION=1 dbus-run-session -- "$0" "$@"
fi

BIN=$BUILD/bin
TOOLS=$REPO/tests/lv2
VOICES=/usr/share/sounds/alsa
WORK=$BUILD/pipewire-chain
for tool in pipewire wireplumber pw-cli pw-dump pw-play pw-record pw-link pw-metadata; do
  command -v "$tool" >/dev/null || { echo "pipewire chain test: $tool is missing" >&2; exit 1; }
done

rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"
# Nothing of the caller's audio setup: a home, a config folder and a runtime folder of our own.
# The daemon's socket path must fit in a socket address (108 bytes).
export HOME=$WORK/home
export XDG_CONFIG_HOME=$HOME/.config
export XDG_RUNTIME_DIR=$WORK/run
if [ ${#XDG_RUNTIME_DIR} -gt 90 ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/voxclean-pipewire.XXXXXX)
fi
unset LV2_PATH PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_SERVER
mkdir -p "$HOME/.lv2" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# As the README says: the bundle in ~/.lv2, the config in pipewire.conf.d, as written.
cp -r "$BUILD/lib/lv2/VoxClean.lv2" "$HOME/.lv2/"
CONF=$XDG_CONFIG_HOME/pipewire/pipewire.conf.d
cp "$REPO/lv2/pipewire/voxclean-mono.conf" "$CONF/voxclean.conf"
# Beside it, the same chain with a plug-in that does not exist.
sed -e 's/urn:voxclean:lv2:mono/urn:voxclean:lv2:no-such-plugin/' \
  -e 's/"capture.voxclean"/"capture.broken"/' -e 's/"voxclean.source"/"broken.source"/' \
  "$CONF/voxclean.conf" >"$CONF/broken.conf"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  case "$XDG_RUNTIME_DIR" in /tmp/voxclean-pipewire.*) rm -rf "$XDG_RUNTIME_DIR" ;; esac
}
trap cleanup EXIT

# Waits up to 10 s for a command to succeed.
wait_for() {
  local what=$1 tries=100
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ $tries -eq 0 ]; then
      echo "pipewire chain test: timed out waiting for $what" >&2
      return 1
    fi
    sleep 0.1
  done
}
node_exists() { pw-cli ls Node | grep -q "node.name = \"$1\""; }
linked() { pw-link -l | grep -A1 "^$1" | grep -q "|<- $2"; }
# A node's state as pw-dump gives it (idle, suspended, running, ...).
node_state() {
  pw-dump | /usr/bin/python3 -c '
import json, sys
for o in json.load(sys.stdin):
    info = o.get("info") or {}
    if (info.get("props") or {}).get("node.name") == sys.argv[1]:
        print(info.get("state"))
' "$1"
}
show_logs() {
  echo "-- pipewire.log" >&2
  tail -n 30 pipewire.log >&2 || true
  echo "-- wireplumber.log" >&2
  tail -n 30 wireplumber.log >&2 || true
}

echo "-- a headless PipeWire ($(pipewire --version | sed -n 's/^Linked with libpipewire //p')) with the README's config"
pipewire >pipewire.log 2>&1 &
pids+=($!)
pipewire_pid=$!
if ! wait_for "the daemon" pw-cli info 0; then
  echo "pipewire chain test: SKIPPED: PipeWire could not start here (no socket in $XDG_RUNTIME_DIR" \
    "after 10 s); its log:"
  show_logs
  exit 0
fi
wireplumber >wireplumber.log 2>&1 &
pids+=($!)
wait_for "the VoxClean microphone" node_exists voxclean.source || { show_logs; exit 1; }
kill -0 "$pipewire_pid"
if node_exists broken.source; then
  echo "a chain with a plug-in that does not exist was made" >&2
  exit 1
fi
echo "the daemon runs; the chain with the wrong URI is left out:"
grep -i -m1 "no-such-plugin\|can't load plugin" pipewire.log || true

# Plays FILE into a virtual microphone, checks that nothing runs before anything records, then
# records the microphone and the chain's output together and compares the output with
# xarphost's of the chain's input. Leaves NAME-recorded.wav, NAME-taken.wav, NAME-dump.json.
play_and_compare() {
  local name=$1 file=$2
  pw-play -P '{ media.class = Audio/Source node.name = voxclean-test-mic }' "$file" \
    >"$name-play.log" 2>&1 &
  pids+=($!)
  local play_pid=$!
  wait_for "the test microphone" node_exists voxclean-test-mic
  # The test microphone as the default one, as a user would choose it.
  pw-metadata 0 default.configured.audio.source '{ "name": "voxclean-test-mic" }' >/dev/null
  wait_for "WirePlumber to link the microphone to the chain" \
    linked capture.voxclean:input_MONO voxclean-test-mic:capture_MONO
  sleep 1
  local node state
  for node in capture.voxclean voxclean.source voxclean-test-mic; do
    state=$(node_state "$node")
    echo "with nothing recording: $node $state"
    if [ "$state" = running ]; then
      echo "$node runs with nothing recording from the VoxClean microphone" >&2
      return 1
    fi
  done

  pw-record --target 0 -P '{ node.name = voxclean-test-recorder }' --rate 48000 --channels 2 \
    --channel-map FL,FR --format f32 "$name-recorded.wav" >"$name-record.log" 2>&1 &
  pids+=($!)
  local record_pid=$!
  wait_for "the recorder" node_exists voxclean-test-recorder
  # The microphone's link is passive: the recorder takes it from the cycle on which the chain
  # starts, which the second link does.
  pw-link -P voxclean-test-mic:capture_MONO voxclean-test-recorder:input_FL
  pw-link voxclean.source:capture_MONO voxclean-test-recorder:input_FR
  pw-dump >"$name-dump.json"
  # pw-play ends after its file; then a little more of the chain's output.
  local tries
  for tries in $(seq 600); do kill -0 "$play_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$play_pid" 2>/dev/null; then
    echo "the recording did not play to its end in 60 s" >&2
    show_logs
    return 1
  fi
  sleep 0.5
  kill -INT "$record_pid"
  wait "$record_pid" || true
  wait_for "the recorder to end" sh -c "! pw-cli ls Node | grep -q voxclean-test-recorder"

  /usr/bin/python3 "$TOOLS/chain_compare.py" taken "$name-recorded.wav" "$file" "$name-taken.wav"
  "$BIN/xarphost" process "$name-taken.wav" "$name-xarphost.wav" --settings speech --lead-in 0 --align \
    --format float 2>/dev/null
  # Up to the end of the played file's sound (the second of silence after it is not compared).
  local frames
  frames=$(/usr/bin/python3 -c 'import sys, soundfile
print(soundfile.info(sys.argv[1]).frames - int(sys.argv[2]))' "$name-taken.wav" 48000)
  /usr/bin/python3 "$TOOLS/chain_compare.py" compare "$name-recorded.wav" "$name-xarphost.wav" \
    "$frames" 1e-6
}

"$BIN/make_recording" --channels 1 --snr 5 --seed 5 clean.wav noisy16.wav \
  "$VOICES/Front_Center.wav" "$VOICES/Side_Left.wav" >/dev/null
python3 "$TOOLS/wav_float.py" convert noisy16.wav noisy.wav
# A second of digital silence after it: PipeWire drops the last part of a quantum at the end.
python3 "$TOOLS/wav_float.py" pad noisy.wav played.wav 1

echo "-- a noisy mono recording through the VoxClean microphone, against xarphost of its input"
play_and_compare speech played.wav

echo "-- the same after 3 s of digital silence (a microphone just opened)"
/usr/bin/python3 -c '
import sys, numpy, soundfile
x, rate = soundfile.read(sys.argv[1], dtype="float32")
soundfile.write(sys.argv[2], numpy.concatenate([numpy.zeros(3 * rate, numpy.float32), x]), rate,
                subtype="FLOAT")' played.wav silence-first.wav
play_and_compare silence-first silence-first.wav
# Its first second of sound against xarphost's of the recording alone.
"$BIN/xarphost" process noisy.wav alone.wav --settings speech --lead-in 0 --align --format float \
  2>/dev/null
/usr/bin/python3 -c '
import sys, numpy, soundfile
chain, _ = soundfile.read(sys.argv[1], dtype="float64")
alone, rate = soundfile.read(sys.argv[2], dtype="float64")
start = numpy.argmax(numpy.abs(soundfile.read(sys.argv[3], dtype="float64")[0]) > 0)
def db(x): return 10 * numpy.log10(numpy.mean(x * x))
a, b = db(chain[start:start + rate]), db(alone[:rate])
print(f"first second after the silence: {a:.1f} dB, xarphost on the recording alone {b:.1f} dB "
      f"({a - b:+.1f} dB)")' silence-first-xarphost.wav alone.wav silence-first-taken.wav

echo "-- the latency PipeWire reports for the chain"
/usr/bin/python3 -c '
import json, sys
reported = []
for o in json.load(open(sys.argv[1])):
    info = o.get("info") or {}
    props = info.get("props") or {}
    name = props.get("node.name") or props.get("port.alias") or ""
    if "voxclean" not in name.lower():
        continue
    for key in ("ProcessLatency", "Latency"):
        for p in (info.get("params") or {}).get(key) or []:
            values = {k: v for k, v in p.items() if k != "direction" and v}
            reported.append((name, key, p.get("direction", ""), values))
nonzero = [r for r in reported if r[3]]
print(f"{len(reported)} latency parameters of the chain nodes and ports, "
      f"{len(nonzero)} not zero: {nonzero}")
' speech-dump.json
echo "pipewire chain test: ok"
