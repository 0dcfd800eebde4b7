#!/usr/bin/env python3
"""Keeps the README's generated parts equal to their sources: the tables of the LV2 plug-in's
ports and latencies (as `ttl_generator --port-table` and `--latency-table` print them) and every
block that shows a file of the repository (the PipeWire configs), marked in the README by the
line before it:

  <!-- generated: ttl_generator --port-table -->      followed by the table
  <!-- file: lv2/pipewire/voxclean-mono.conf -->      followed by a fenced block of the file

  readme_sync.py check TTL_GENERATOR README.md       fails, naming each part that differs
  readme_sync.py write TTL_GENERATOR README.md       rewrites those parts from their sources
"""
import os
import re
import subprocess
import sys

TABLE = re.compile(r"^<!-- generated: ttl_generator (--[a-z-]+) -->$")
FILE = re.compile(r"^<!-- file: (\S+) -->$")


def parts(lines):
    """(marker line index, first line, end line, source text) of each generated part."""
    found = []
    for i, line in enumerate(lines):
        if TABLE.match(line):
            end = i + 1
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            found.append((i, i + 1, end, TABLE.match(line).group(1)))
        elif FILE.match(line):
            if not lines[i + 1].startswith("```"):
                raise SystemExit(f"README line {i + 2}: a fenced block must follow {line}")
            end = i + 2
            while not lines[end].startswith("```"):
                end += 1
            found.append((i, i + 2, end, FILE.match(line).group(1)))
    return found


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("check", "write"):
        raise SystemExit(__doc__)
    mode, generator, readme = sys.argv[1:]
    root = os.path.dirname(os.path.abspath(readme))
    lines = open(readme, encoding="utf-8").read().split("\n")
    differing = []
    for marker, first, end, source in reversed(parts(lines)):
        if source.startswith("--"):
            text = subprocess.run([generator, source], check=True, capture_output=True,
                                  text=True).stdout
        else:
            text = open(os.path.join(root, source), encoding="utf-8").read()
        wanted = text.rstrip("\n").split("\n")
        if lines[first:end] != wanted:
            differing.append(f"README line {marker + 1}: " +
                             (f"ttl_generator {source}" if source.startswith("--") else source))
            lines[first:end] = wanted
    if mode == "write":
        open(readme, "w", encoding="utf-8").write("\n".join(lines))
        print(f"readme_sync: {len(differing)} parts rewritten")
        return 0
    for part in differing:
        print(f"readme_sync: {part} differs from its source (tests/lv2/readme_sync.py write "
              f"updates it)", file=sys.stderr)
    print(f"readme_sync: {len(parts(lines))} generated parts, {len(differing)} differ")
    return 1 if differing else 0


sys.exit(main())
