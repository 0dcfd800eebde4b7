#!/usr/bin/env python3
"""WAV files as float samples, for the LV2 host tests.

  wav_float.py convert IN.wav OUT.wav        16/24/32-bit PCM or float WAV to 32-bit float WAV
  wav_float.py pad IN.wav OUT.wav SECONDS    the same as 32-bit float with SECONDS of zeros after
  wav_float.py compare REF.wav OTHER.wav LAG [MAX]
      OTHER delayed by LAG samples against REF: prints the largest difference relative to full
      scale over the samples both hold; fails (exit 1) above MAX when MAX is given.
"""
import struct
import sys


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
            if fmt[0] == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt = (struct.unpack("<H", chunk[24:26])[0],) + fmt[1:]
        elif cid == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    width = bits // 8
    count = len(body) // width
    if tag == 3 and bits == 32:
        values = struct.unpack(f"<{count}f", body[:count * 4])
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f"<{count}h", body[:count * 2])]
    elif tag == 1 and bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack(f"<{count}i", body[:count * 4])]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, count * 3, 3)]
    else:
        raise SystemExit(f"{path}: format {tag} with {bits} bits is not handled")
    frames = [values[i:i + channels] for i in range(0, len(values) - channels + 1, channels)]
    return channels, rate, frames


def write(path, channels, rate, frames):
    body = struct.pack(f"<{len(frames) * channels}f", *[v for frame in frames for v in frame])
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(body), b"WAVE", b"fmt ", 16, 3,
                         channels, rate, rate * channels * 4, channels * 4, 32, b"data",
                         len(body))
    with open(path, "wb") as f:
        f.write(header + body)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "convert":
        write(sys.argv[3], *read(sys.argv[2]))
    elif len(sys.argv) == 5 and sys.argv[1] == "pad":
        channels, rate, frames = read(sys.argv[2])
        silence = [[0.0] * channels] * int(round(float(sys.argv[4]) * rate))
        write(sys.argv[3], channels, rate, frames + silence)
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "compare":
        channels, _, ref = read(sys.argv[2])
        other_channels, _, other = read(sys.argv[3])
        lag = int(sys.argv[4])
        if channels != other_channels:
            raise SystemExit("the files have different channel counts")
        length = min(len(ref), len(other) - lag)
        worst = max(abs(ref[i][c] - other[i + lag][c]) for i in range(length)
                    for c in range(channels))
        print(f"{length} frames x {channels} channels compared at lag {lag}: "
              f"largest difference {worst:.3g} of full scale")
        if len(sys.argv) == 6 and not worst <= float(sys.argv[5]):
            sys.exit(1)
    else:
        raise SystemExit(__doc__)


main()
