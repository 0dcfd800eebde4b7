#!/usr/bin/env python3
"""Writes the seed corpora of xarphost's fuzzers: WAV files (wav_reader_corpus/), state files
(state_file_corpus/) and command lines (option_parser_corpus/, arguments separated by zero
bytes), each a small case of what the reader or the parser meets: every sample format, extra and
odd-sized chunks, the extensible header, cut-off and oversized lengths; states with the five
VoxClean blocks, an empty block, no block; options of every kind.

Usage: make_host_seeds.py   (writes the folders beside this script)
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(name, body):
    return name + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wav(fmt_tag, channels, rate, bits, data, extra_fmt=b"", chunks=(), riff_size=None,
        data_size=None):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * block, block, bits) + extra_fmt
    body = b"WAVE" + chunk(b"fmt ", fmt) + b"".join(chunks)
    declared = len(data) if data_size is None else data_size
    body += b"data" + struct.pack("<I", declared) + data + (b"\0" if len(data) % 2 else b"")
    size = len(body) if riff_size is None else riff_size
    return b"RIFF" + struct.pack("<I", size) + body


def riff(chunks):
    body = b"WAVE" + chunks
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tone(frames, channels, pack, scale):
    out = b""
    for i in range(frames):
        for c in range(channels):
            out += pack(round(scale * math.sin(0.05 * i * (c + 1))))
    return out


def wav_seeds():
    pcm16 = tone(64, 2, lambda v: struct.pack("<h", v), 20000)
    pcm24 = tone(32, 1, lambda v: struct.pack("<i", v)[:3], 4000000)
    pcm8 = tone(64, 1, lambda v: struct.pack("<B", v + 128), 100)
    floats = b"".join(struct.pack("<f", x) for x in (0.5, -0.5, 1.5, float("nan"), 0.0, 1e-40))
    # The PCM sub-format GUID: the format tag, then the fixed tail of the WAVE GUIDs.
    extensible = struct.pack("<HHI", 22, 16, 3) + struct.pack("<H", 1)
    extensible += bytes.fromhex("000000001000800000aa00389b71")
    ambisonic = struct.pack("<HHI", 22, 16, 3) + struct.pack("<H", 1)
    ambisonic += bytes.fromhex("00002107d3118644c8c1ca000000")
    seeds = {
        "pcm16_stereo": wav(1, 2, 48000, 16, pcm16),
        "pcm24_mono": wav(1, 1, 44100, 24, pcm24),
        "pcm8": wav(1, 1, 8000, 8, pcm8),
        "pcm32": wav(1, 2, 16000, 32, tone(16, 2, lambda v: struct.pack("<i", v), 2**30)),
        "float_with_fact": wav(3, 1, 48000, 32, floats, extra_fmt=b"\0\0",
                               chunks=[chunk(b"fact", struct.pack("<I", 6))]),
        "ulaw": wav(7, 1, 8000, 8, bytes(range(0, 256, 4))),
        "alaw": wav(6, 2, 8000, 8, bytes(range(0, 256, 3))),
        "extensible_pcm16": wav(0xFFFE, 2, 48000, 16, pcm16, extra_fmt=extensible),
        "odd_list_chunk": wav(1, 2, 48000, 16, pcm16, chunks=[chunk(b"LIST", b"INFOabc")]),
        "cut_off_data": wav(1, 2, 48000, 16, pcm16[:50], data_size=len(pcm16)),
        "huge_chunk": wav(1, 2, 48000, 16, pcm16, chunks=[b"junk\xff\xff\xff\xff"]),
        "streamed_sizes": wav(1, 2, 48000, 16, pcm16, riff_size=0xFFFFFFFF,
                              data_size=0xFFFFFFFF),
        "no_fmt": b"RIFF\x24\0\0\0WAVE" + chunk(b"data", pcm16[:16]),
        "many_channels": wav(1, 64, 48000, 16, bytes(256)),
        "ambisonic": wav(0xFFFE, 2, 48000, 16, pcm16, extra_fmt=ambisonic),
        "two_data_chunks": wav(1, 2, 48000, 16, pcm16) + chunk(b"LIST", b"INFO")
        + chunk(b"data", pcm16[:32]),
        "empty_data_then_list": riff(chunk(b"fmt ", struct.pack("<HHIIHH", 1, 2, 48000, 192000, 4,
                                                                16))
                                     + chunk(b"data", b"") + chunk(b"LIST", b"INFOabcd")),
    }
    return seeds


def state(blocks):
    body = b"XARPSTAT" + struct.pack("<II", 1, len(blocks))
    body += b"".join(struct.pack("<I", len(b)) for b in blocks) + b"".join(blocks)
    return body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)


def preset(frame=512, alpha=0.5, model=4, order=4):
    # A stored preset record (empty 0) with every field at a value the effect takes; the
    # reserved words stay zero.
    record = bytearray(160)
    struct.pack_into("<ii", record, 0, 0, frame)
    struct.pack_into("<dddd", record, 8, alpha, 0.98, 1.74, 0.126)
    struct.pack_into("<ii", record, 40, 71, model)
    struct.pack_into("<ddd", record, 48, 6.0, 10.0, 64.0)
    struct.pack_into("<ii", record, 72, 100, 3)
    struct.pack_into("<ddd", record, 80, -30.0, 0.0, 1.0)
    struct.pack_into("<i", record, 104, 0)
    struct.pack_into("<ddi", record, 112, 50.0, -6.0, order)
    struct.pack_into("<ddi", record, 136, 6000.0, 3.0, order + 1)
    return bytes(record)


def never_stored():
    record = bytearray(160)
    struct.pack_into("<i", record, 0, 1)
    return bytes(record)


def state_seeds():
    history = struct.pack("<i", 71)
    active = [struct.pack("<i", k) for k in range(3)]
    presets = [preset(), preset(1024, 0.97, 1, 7), preset(256, 0.7, 0, 2)]
    return {
        "voxclean": state([history] + presets + [active[1]]),
        "active_a": state([history] + presets + [active[0]]),
        "active_c": state([struct.pack("<i", 600), presets[0], never_stored(), presets[2],
                           active[2]]),
        "empty_block": state([b"", preset(), preset(), preset(), b""]),
        "no_blocks": state([]),
        "one_block": state([b"\x01\x02\x03"]),
        "wrong_checksum": state([history])[:-1] + b"\0",
    }


def options(*arguments):
    return b"\0".join(a.encode() for a in arguments)


def option_seeds():
    return {
        "in_out": options("in.wav", "out.wav"),
        "everything": options("in.wav", "out.wav", "--frame", "4096", "--align", "--format",
                              "float", "--settings", "speech", "--set", "Gain Out [dB]=99",
                              "--set", "19=1", "--set", "HP Freq / Gain / Order=30000,0,4",
                              "--preset", "b", "--load-state", "s.state", "--save-state",
                              "t.state", "--json", "--plugin", "lib.so"),
        "batch": options("a.wav", "b.wav", "dir/a.wav", "--out-dir", "out", "--jobs", "3"),
        "lists": options("-", "-", "--set", "Speech Model=Gauss", "--set", "5=4", "--set",
                         "Gain Funct Freq Smooth=ocatve", "--set", "Bypass=yes", "--set",
                         "Internal FrameSize (pot2)=100000", "--set", "4=600"),
        "bad": options("in.wav", "--frame", "1000", "--set", "=3", "--jobs", "0"),
    }


def write(folder, seeds):
    target = os.path.join(HERE, folder)
    os.makedirs(target, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)


def main():
    write("wav_reader_corpus", wav_seeds())
    write("state_file_corpus", state_seeds())
    write("option_parser_corpus", option_seeds())


if __name__ == "__main__":
    main()
