#!/usr/bin/env python3
"""Checks the ports that lv2info lists for a plug-in variant against `xarphost info` and
`xarphost settings`: every control the host's panel shows (but the preset buttons and "Num
Channel") has a port of its label (the history label without its frame range, each shelving
triple as three ports) with a range within the panel's and a list's entries as scale points,
and its default is the value of the `speech` set (the ports start as speech) where the set has
one, else the panel's; the frame size and history default to speech's choice by rate (-1).

  compare_ports.py LV2INFO.txt XARPHOST_INFO.txt XARPHOST_SETTINGS.txt CHANNELS
"""
import re
import sys


def lv2_ports(text):
    ports, current, points = [], None, False
    for line in text.splitlines():
        s = line.lstrip()  # a label may end in a blank
        if re.match(r"^Port \d+:$", s):
            current = {"points": {}}
            ports.append(current)
            points = False
        elif current is None:
            continue
        elif s == "Scale Points:":
            points = True
        elif points and re.match(r'^-?[\d.e+]+ = ".*"$', s):
            value, label = s.split(" = ", 1)
            current["points"][float(value)] = label[1:-1]
        else:
            points = False
            m = re.match(r"^(Symbol|Name|Minimum|Maximum|Default):\s+(.*)$", s)
            if m:
                current[m.group(1).lower()] = m.group(2) if m.group(1) in ("Symbol", "Name") \
                    else float(m.group(2))
            elif s.startswith("Type:") or s.startswith("http"):
                current.setdefault("types", []).append(s.split()[-1])
    return ports


def panel(text):
    controls, current = [], None
    for line in text.splitlines():
        m = re.match(r'^\s+(\d+)\s+"(.*)"\s+(\w+)\s+(\S+(?: \.\. \S+)?)\s+(.*?)\s+(yes|no)$', line)
        if m:
            current = {"id": int(m.group(1)), "label": m.group(2), "type": m.group(3),
                       "range": m.group(4), "value": m.group(5), "entries": {}}
            controls.append(current)
            continue
        m = re.match(r"^\s{6}(-?\d+)\s+(.*)$", line)
        if m and current is not None:
            current["entries"][int(m.group(1))] = m.group(2)
    return controls


def start_set(text, name="speech"):
    """The values of one set as `xarphost settings` lists them: control id -> value text."""
    values, current = {}, None
    for line in text.splitlines():
        m = re.match(r"^(\S+): ", line)
        if m:
            current = m.group(1)
            continue
        m = re.match(r'^\s+".*" \((\d+)\) = (.*)$', line)
        if m and current == name:
            values[int(m.group(1))] = m.group(2)
    return values


def main():
    ports = lv2_ports(open(sys.argv[1]).read())
    controls = panel(open(sys.argv[2]).read())
    speech = start_set(open(sys.argv[3]).read())
    channels = int(sys.argv[4])
    for control in controls:
        if control["id"] in speech and control["id"] not in (0, 4):
            control["value"] = speech[control["id"]]
    by_name = {p["name"]: p for p in ports}
    errors = []

    def check(cond, message):
        if not cond:
            errors.append(message)

    audio_in = [p for p in ports if "AudioPort" in " ".join(p.get("types", []))
                and "InputPort" in " ".join(p.get("types", []))]
    check(len(audio_in) == channels, f"{len(audio_in)} audio inputs, not {channels}")
    check(any(p.get("symbol") == "latency" for p in ports), "no latency port")
    for control in controls:
        if control["type"] == "button" and control["label"] != "Algorithm Reset":
            continue
        if control["label"] == "Num Channel":
            continue
        label = control["label"]
        if control["type"] == "triple":
            parts = label.split(" / ")
            prefix = parts[0].split(" ")[0]
            names = [parts[0], prefix + " " + parts[1], prefix + " " + parts[2]]
            values = [float(v) for v in control["value"].split(",")]
            for name, value in zip(names, values):
                port = by_name.get(name)
                check(port is not None, f'no port "{name}"')
                if port:
                    check(port["default"] == value, f'"{name}" default {port["default"]} != {value}')
            continue
        name = label.split(" (")[0] if label.startswith("PSD Est History Len") else label
        port = by_name.get(name)
        check(port is not None, f'no port "{name}" for control {control["id"]}')
        if port is None:
            continue
        if control["type"] == "list":
            check({float(k): v for k, v in control["entries"].items()} == port["points"],
                  f'"{name}" scale points differ from the list entries')
            value = [k for k, v in control["entries"].items() if v == control["value"]][0]
            check(port["default"] == value, f'"{name}" default {port["default"]} != {value}')
        elif control["type"] == "double":
            check(port["default"] == float(control["value"]),
                  f'"{name}" default {port["default"]} != {control["value"]}')
            if " .. " in control["range"]:
                low, high = control["range"].split(" .. ")
                check(port["minimum"] == float(low), f'"{name}" minimum {port["minimum"]} != {low}')
                check(high == "max" or port["maximum"] <= float(high),
                      f'"{name}" maximum {port["maximum"]} above {high}')
        elif control["type"] == "switch" or control["label"] == "Bypass":
            check(port["default"] == (1.0 if control["value"] in ("on", "ON", "1") else 0.0),
                  f'"{name}" default differs')
        elif control["id"] in (0, 4):
            check(port["default"] == -1 and
                  port["points"].get(-1.0, "").startswith("By rate (speech") and
                  port["points"].get(0.0, "").startswith("By rate"),
                  f'"{name}" is not by rate as speech by default')
    check(len(speech) >= 9, f"the speech set has {len(speech)} values")
    for e in errors:
        print("compare_ports:", e, file=sys.stderr)
    print(f"compare_ports: {len(ports)} ports, {len(controls)} panel controls, "
          f"{len(errors)} differences")
    sys.exit(1 if errors else 0)


main()
