#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus (fuzz/corpus/): one file per scenario of calls.

Each file is read by effect_fuzzer.cpp front to back with the rules of fuzz_input.h: a value in
min..max takes the fewest little-endian bytes that cover max - min. The Seed class below writes
the same choices the fuzzer's Driver reads, in the same order, so each seed starts the fuzzer on
a meaningful sequence: long runs of audio, 64 channels, presets and saved states, frame-size and
sample-rate reports, special values in every control and in the samples, missing pins.

Usage: make_seeds.py [output directory]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

INT_MIN, INT_MAX = -(2**31), 2**31 - 1
RATES = [8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000, 1, 2, 0, -1,
         -48000, 12345]
LEVELS = [0.0, 1e-300, 1e-6, 1e-3, 0.1, 1.0, 100.0, 3000.0, 32767.0, 131072.0, 2147483392.0,
          1e10, 1e150, 1e300, 1.7976931348623157e308]
SPECIALS = ["nan", "inf", "-inf", "max", "-max", "denorm", "1e300", "zero"]
DOUBLE_IDS = {1, 2, 3, 6, 7, 9, 11, 12, 18, 20, 21, 22}
NAN = float("nan")
INF = float("inf")
DBL_MAX = 1.7976931348623157e308
DENORM = 5e-324

# Operation numbers of Driver::Step.
OP_SET, OP_GET, OP_STEP, OP_PRESET, OP_SAVE, OP_LOAD = 0, 2, 3, 4, 5, 6
OP_RATE, OP_FRAME, OP_RESET, OP_DEFINE, OP_PINS, OP_PROCESS = 7, 8, 9, 10, 11, 12
SIGNAL_ZERO, SIGNAL_NOISE, SIGNAL_TONE, SIGNAL_CONSTANT, SIGNAL_PATTERN = range(5)
# Allocation failures (fuzz/allocation_failures.h): none, the chosen one, the chosen one on.
FAIL_NONE, FAIL_ONCE, FAIL_FROM_ON = range(3)


class Seed:
    def __init__(self):
        self.out = bytearray()
        self.long_run = False

    # ---- the reading rules of FuzzInput
    def rng(self, lo, hi, value):
        span = (hi - lo) % (1 << 64)
        raw = (value - lo) % (span + 1) if span != (1 << 64) - 1 else value - lo
        shift = 0
        while shift < 64 and (span >> shift) != 0:
            self.out.append((raw >> shift) & 0xFF)
            shift += 8

    def boolean(self, value):
        self.out.append(1 if value else 0)

    def i32(self, value):
        self.rng(INT_MIN, INT_MAX, value)

    def u64(self, value):
        self.out += struct.pack("<Q", value % (1 << 64))

    def frange(self, lo, hi, value):
        p = (value - lo) / (hi - lo)
        self.out += struct.pack("<I", round(p * 4294967295))

    def raw_double(self, value):
        self.out += struct.pack("<d", value)

    # ---- the Pick functions of effect_fuzzer.cpp, always by their raw forms
    def pick_double(self, value):
        self.rng(0, 3, 3)
        self.raw_double(value)

    def pick_int(self, value):
        self.boolean(False)
        self.i32(value)

    def pick_frame_size(self, value):
        self.rng(0, 7, 0)
        self.i32(value)

    def pick_rate(self, value):
        self.rng(0, len(RATES) - 1, RATES.index(value))

    # ---- Driver::Create and the start of Driver::Run
    def create(self, frame=None, rate=None, sample_type=1, define=True, reset=True,
               long_run=False, failures=FAIL_NONE, fail_at=1):
        self.long_run = long_run
        self.out.append((1 if long_run else 0) | (failures << 1))
        if failures != FAIL_NONE:
            self.rng(1, 4096, fail_at)
        self.boolean(frame is not None)
        if frame is not None:
            self.pick_frame_size(frame)
        self.boolean(rate is not None)
        if rate is not None:
            self.pick_rate(rate)
        self.rng(0, 3, sample_type)
        self.i32(0)
        self.i32(0)
        self.boolean(define)
        self.boolean(reset)
        return self

    def op(self, number):
        self.rng(0, 15, number)

    # ---- operations
    def set(self, control, *values, null=False):
        self.op(OP_SET)
        self.rng(-2, 31, control)
        if control == 15:
            alike = len(values) == 1
            self.boolean(alike)
            self.pick_double(values[0])
            if not alike:
                for v in values[1:]:
                    self.pick_double(v)
        elif control in DOUBLE_IDS or control in (25, 26):
            for v in values:
                self.pick_double(v)
        else:
            for v in values:
                self.pick_int(v)
        self.rng(0, 31, 0 if null else 1)
        self.pick_int(0)
        return self

    def get(self, control):
        self.op(OP_GET)
        self.rng(-2, 31, control)
        self.rng(0, 31, 1)
        return self

    def step(self, control, direction, then_set=True):
        self.op(OP_STEP)
        self.boolean(True)  # a = 2
        self.boolean(True)  # b = 1
        self.boolean(True)
        self.rng(0, 3, [1, 7, 20, 21].index(control))
        self.pick_double(direction)
        self.rng(0, 31, 1)
        self.boolean(then_set)
        return self

    def preset(self, button):
        self.op(OP_PRESET)
        self.boolean(True)
        self.rng(27, 29, button)
        return self

    def save(self):
        self.op(OP_SAVE)
        return self

    def load_saved(self):
        self.op(OP_LOAD)
        self.rng(0, 3, 0)
        return self

    def load_changed(self, block, offset, value):
        """The saved blocks with the field at offset of one block replaced by value."""
        self.op(OP_LOAD)
        self.rng(0, 3, 1)
        self.rng(0, 4, block)
        self.rng(0, 159, offset)
        self.boolean(isinstance(value, float))
        if isinstance(value, float):
            self.pick_double(value)
        else:
            self.pick_int(value)
        return self

    def load_bytes(self, blocks):
        """Five blocks of raw bytes (4, 160, 160, 160, 4 bytes asked for)."""
        self.op(OP_LOAD)
        self.rng(0, 3, 2)
        for asked, block in zip([4, 160, 160, 160, 4], blocks):
            self.rng(0, asked, len(block))
            self.out += bytes(block)
        return self

    def sample_rate(self, rate, flag=1):
        self.op(OP_RATE)
        if rate in RATES:
            self.boolean(True)
            self.pick_rate(rate)
        else:
            self.boolean(False)
            self.pick_int(rate)
        self.boolean(flag == 1)
        if flag != 1:
            self.pick_int(flag)
        return self

    def frame_size(self, size):
        self.op(OP_FRAME)
        self.pick_frame_size(size)
        self.rng(0, 7, 1)
        return self

    def reset(self):
        self.op(OP_RESET)
        return self

    def define(self):
        self.op(OP_DEFINE)
        return self

    def pin_name(self, index, direction):
        self.op(OP_PINS)
        self.boolean(True)
        self.rng(-2, 70, index)
        self.boolean(True)
        self.rng(0, 1, direction)
        self.boolean(True)
        self.boolean(True)
        return self

    def process(self, blocks, kind=SIGNAL_NOISE, level=3000.0, frequency=0.01, pattern=(),
                special=None, period=0, channels=0, null_mode=0, null_records=0,
                null_samples=0, noise_seed=12345):
        self.op(OP_PROCESS)
        self.rng(1, 256 if self.long_run else 16, blocks)
        self.rng(0, 4, kind)
        self.rng(0, len(LEVELS) - 1, LEVELS.index(level))
        self.frange(0.0, 0.5, frequency)
        self.u64(noise_seed)
        if kind == SIGNAL_CONSTANT:
            self.raw_double(pattern[0])
        elif kind == SIGNAL_PATTERN:
            self.rng(1, 16, len(pattern))
            for x in pattern:
                self.raw_double(x)
        self.boolean(special is not None)
        if special is not None:
            self.rng(0, len(SPECIALS) - 1, SPECIALS.index(special))
            self.rng(1, 5000, period)
            self.u64(channels)
        self.rng(0, 15, null_mode)
        self.u64(null_records)
        self.u64(null_samples)
        return self


def scenarios():
    seeds = {}

    s = Seed().create()
    s.process(16).set(7, 0.0).process(16, kind=SIGNAL_TONE, level=3000.0, frequency=0.02)
    s.get(7).get(0).get(15).get(16).get(25)
    seeds["default_noise"] = s

    s = Seed().create()
    s.set(13, 64).process(6).set(13, 3).process(6).set(13, 1).process(4)
    seeds["channel_counts"] = s

    s = Seed().create()
    s.set(1, 0.5).preset(28).set(12, 5.0).set(4, 20).preset(27).preset(29).save()
    s.load_saved().process(8).load_changed(1, 8, NAN).process(4).load_changed(4, 0, 2)
    s.load_changed(0, 0, 0).load_changed(3, 4, 16384).process(4)
    s.load_bytes([b"\xff\xff\xff\x7f", bytes(160), b"\x00" * 80, bytes(range(160)), b"\x02\0\0\0"])
    s.process(4)
    seeds["presets_state"] = s

    s = Seed().create()
    s.frame_size(256).process(8).frame_size(1000).process(2).get(0).frame_size(16).set(0, 16)
    s.process(8).frame_size(8).process(8).frame_size(4096).set(0, 4096).process(4)
    s.frame_size(2048).set(0, 100000).process(4).frame_size(0).process(1).frame_size(-256)
    s.process(1).frame_size(512).process(8)
    seeds["frame_sizes"] = s

    s = Seed().create()
    for control in sorted(DOUBLE_IDS):
        for value in (NAN, INF, -INF, DBL_MAX, -DBL_MAX, DENORM, -1e300):
            s.set(control, value)
        s.process(1)
    for control in (0, 4, 5, 8, 10, 13, 14, 17, 19, 23, 24):
        for value in (INT_MIN, INT_MAX, -1):
            s.set(control, value)
    s.set(25, DBL_MAX, -DBL_MAX, 1e300).set(26, -1.0, 1e10, -5.0).set(15, INF)
    s.set(15, *([DBL_MAX, -DBL_MAX] * 15)).set(17, 1).process(8)
    s.process(8, special="nan", period=7, channels=1).process(8, special="inf", period=100,
                                                              channels=3)
    s.process(4, special="-max", period=33, channels=2)
    seeds["special_values"] = s

    s = Seed().create(rate=8000, sample_type=2)
    s.process(8, level=2147483392.0).sample_rate(44100).set(23, 1).process(8)
    s.sample_rate(-1).set(23, 1).process(4).sample_rate(INT_MAX).set(23, 1).process(4)
    s.sample_rate(0).set(26, 1000.0, 6.0, 3.0).set(23, 1).process(4).sample_rate(96000, flag=0)
    seeds["sample_rates"] = s

    s = Seed().create()
    s.process(4, null_mode=1, null_records=0x5, null_samples=0)
    s.process(4, null_mode=2, null_samples=0xA)
    s.process(2, null_mode=3).process(2, null_mode=4)
    s.process(4, null_mode=1, null_records=(1 << 64) - 1)
    seeds["null_pins"] = s

    s = Seed().create()
    s.process(8, level=1.7976931348623157e308).process(8, level=1e300)
    s.process(8, kind=SIGNAL_PATTERN, pattern=(DBL_MAX, -DBL_MAX, 0.0, DENORM))
    s.process(8, kind=SIGNAL_CONSTANT, pattern=(1e-310,)).process(8, kind=SIGNAL_ZERO)
    s.process(8, level=1e-300).process(8, level=3000.0)
    seeds["sample_levels"] = s

    s = Seed().create()
    for control in (1, 7, 20, 21):
        s.step(control, 1.0).step(control, -1.0).step(control, 0.0)
    s.process(8)
    seeds["steps"] = s

    s = Seed().create()
    for model in (0, 2, 3, 4, 7, -1):
        s.set(5, model).process(3)
    for smoothing in (96, 48, 24, 12, 3, 1, 0, 100, -5, 1000):
        s.set(14, smoothing).set(19, smoothing).process(2)
    for position in (1, 2, 7, 0):
        s.set(24, position).process(2)
    s.set(25, 200.0, 12.0, 7.0).set(26, 3000.0, -12.0, 10.0).set(10, 0).set(11, 0.3)
    s.set(6, 0.9).set(15, *[float(i - 15) * 3 for i in range(30)]).set(17, 1).process(8)
    seeds["settings"] = s

    s = Seed().create(frame=256, rate=16000)
    s.define().pin_name(0, 0).pin_name(2, 1).pin_name(3, 1).pin_name(70, 1).process(16)
    s.set(23, 1).set(13, 8).process(16)
    seeds["small_frames"] = s

    # Steady state: about five seconds of speech-like noise and tones at 48 kHz, well past the
    # initial transient and a full noise history, with the super-Gaussian parameters far out.
    s = Seed().create(long_run=True)
    s.process(120).set(5, 0).set(3, 1e308).process(60, kind=SIGNAL_TONE, frequency=0.01)
    s.set(2, 1e5).set(7, 48.0).process(60)
    seeds["steady_state"] = s

    # Allocation failures: at creation, in a channel-count and a frame-size rebuild, in a preset
    # switch and a state load, once or from then on.
    for name, failures, fail_at in (("fail_early", FAIL_ONCE, 3), ("fail_late", FAIL_ONCE, 200),
                                    ("fail_from_creation", FAIL_FROM_ON, 1),
                                    ("fail_from_rebuild", FAIL_FROM_ON, 120)):
        s = Seed().create(failures=failures, fail_at=fail_at)
        s.process(2).set(13, 8).process(2).set(0, 256).process(2).preset(28).save().load_saved()
        s.set(4, 100).sample_rate(16000).set(23, 1).define().process(2)
        seeds[name] = s
    return seeds


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    os.makedirs(target, exist_ok=True)
    for name, seed in scenarios().items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(seed.out)


if __name__ == "__main__":
    main()
