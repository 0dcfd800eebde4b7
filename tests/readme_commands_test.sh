#!/usr/bin/env bash
# Runs every example command of README.md, so that the README stays true: each line of its
# ```sh blocks, in order, in one shell (so that its `export` and `cd` carry on to the next
# blocks; each "## " section starts again at the root), with `set -e`: the first command that
# fails fails the test. The commands run in a
# scratch copy of the layout they expect, build/readme-commands/ standing for the repository
# root: build/native-release/bin there is the built one, python/ links to the package (the
# Python section makes its venv, .venv, in the scratch root), and build/demo holds an example
# recording made by make_recording, as scripts/demo.sh leaves it. One command per line (no
# continuation lines): each is echoed before it runs.
#
# Not run: the two commands themselves (scripts/demo.sh and scripts/test.sh, which runs this
# test), and lines that call ffmpeg, which VoxClean does not install. Then checks that the
# mixed-format trees of the README came out as it says (each output in its place and format),
# and that the demo's measurement (scripts/demo_measurement.sh) prints the README's table.
#
#   tests/readme_commands_test.sh [BIN]     BIN: the programs (default build/native-release/bin)
set -euo pipefail

cd "$(dirname "$0")/.."
REPO=$PWD
BIN=$(cd "${1:-build/native-release/bin}" && pwd)
WORK=$REPO/build/readme-commands
VOICES=/usr/share/sounds/alsa

for program in xarphost make_recording; do
  if [ ! -x "$BIN/$program" ]; then
    echo "README commands: $BIN/$program is missing (build the native-release preset first)" >&2
    exit 1
  fi
done
if [ ! -f "$VOICES/Front_Center.wav" ]; then
  echo "README commands: $VOICES/Front_Center.wav is missing (the package alsa-utils brings it)" >&2
  exit 1
fi

rm -rf "$WORK"
mkdir -p "$WORK/build/native-release" "$WORK/build/demo"
ln -s "$BIN" "$WORK/build/native-release/bin"
# The Python package's sources (its build reaches the effect's sources through the link).
ln -s "$REPO/python" "$WORK/python"
"$BIN/make_recording" --channels 4 --snr 5 "$WORK/build/demo/clean.wav" \
  "$WORK/build/demo/noisy.wav" "$VOICES/Front_Center.wav" "$VOICES/Rear_Left.wav" >/dev/null

# The lines of the ```sh blocks, each followed by a shell line that echoes it first.
script=$WORK/readme-commands.sh
{
  echo 'set -euo pipefail'
  awk -v skipped="$WORK/skipped.txt" '
    # Each section of the README starts at the repository root.
    !inside && /^## / { print "cd \"$README_ROOT\""; next }
    /^```sh[[:space:]]*$/ { inside = 1; next }
    /^```/ { inside = 0; next }
    !inside || /^[[:space:]]*(#|$)/ { next }
    /^(scripts\/demo\.sh|scripts\/test\.sh|ffmpeg )/ { print > skipped; next }
    {
      quoted = $0
      gsub(/'\''/, "'\''\\'\'''\''", quoted)
      print "echo '\''$ " quoted "'\''"
      print
      ++count
    }
    END { if (count == 0) exit 1 }
  ' README.md
} >"$script" || {
  echo "README commands: no commands found in README.md's sh blocks" >&2
  exit 1
}

echo "== README commands (in $WORK)"
(cd "$WORK" && README_ROOT=$WORK bash "$script") || {
  echo "README commands: the last command shown failed" >&2
  exit 1
}
# The trees: every input's output in the place and the container that the README gives.
demo=$WORK/build/demo
for output in clean-takes/day1/take1.wav clean-takes/day1/take2.flac clean-takes/day2/take3.wav \
  clean-flat/take1.wav clean-flat/take3.flac cleaned/day1/take1.wav cleaned/day1/take2.flac \
  cleaned/day2/take1.wav corpus-clean/day1/take1.wav corpus-clean/day1/take2.flac \
  corpus-clean/day2/take3.wav; do
  if [ ! -s "$demo/$output" ]; then
    echo "README commands: $output is missing" >&2
    exit 1
  fi
done
if ! awk 'NR > 1 && $7 == 0 { n++ } END { exit n == 3 ? 0 : 1 }' "$demo/batch.log"; then
  echo "README commands: the GNU parallel recipe did not run its three files" >&2
  exit 1
fi

# The demo's table as the demo prints it today against the README's (trailing blanks aside).
echo "== the demo's measurement against the README's table"
printed=$(scripts/demo_measurement.sh "$BIN" "$WORK/demo-measurement" | sed 's/[[:space:]]*$//')
quoted=$(awk '/^Its measurement/ { found = 1 } found && /^```text/ { inside = 1; next }
  inside && /^```/ { exit } inside' README.md | sed 's/[[:space:]]*$//')
if [ "$printed" != "$quoted" ]; then
  echo "README commands: the demo prints another table than the README's:" >&2
  diff <(echo "$quoted") <(echo "$printed") >&2 || true
  exit 1
fi

echo "== not run here:"
sed 's/^/   /' "$WORK/skipped.txt"
echo "README commands: all $(grep -c "^echo '\\$ " "$script") ran"
