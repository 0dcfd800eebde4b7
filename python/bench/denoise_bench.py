"""The Python package's speed, as ratios measured in one run (a benchmark, not a test):

1. in-process denoise() against Engine::Process on the same samples: the CPU time of the whole
   call (the effect made, its settings applied, the samples read from the array and written
   back) over that of the engine alone on the same samples already in its channels (doubles,
   channels first), in alternating pairs, the median of the ratios;
2. denoise() on four threads at once against one after the other (wall time), four recordings;
3. the import time of voxclean (a new interpreter's `import voxclean` less its start alone).

    build/python-venv/bin/python python/bench/denoise_bench.py [--repeats 9] [--seconds 10]
"""

import argparse
import statistics
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import voxclean
from voxclean import _settings


def recording(rate, channels, seconds, seed=1):
    rng = np.random.default_rng(seed)
    n = int(rate * seconds)
    t = np.arange(n) / rate
    words = (np.sin(2 * np.pi * 1.7 * t) > 0.1).astype(float)
    voice = sum(np.sin(2 * np.pi * 150 * h * t) / h for h in range(1, 8)) * words
    noise = 0.02 * rng.standard_normal((n, channels))
    return (0.25 * voice[:, None] + noise).astype(np.float32)


def engine_seconds(audio, rate, settings):
    effect = _settings.make_effect(rate, audio.shape[1], settings, {})
    # A mono recording feeds both of the effect's channels.
    channels_first = np.ascontiguousarray(audio.T, dtype=np.float64)
    if len(channels_first) == 1:
        channels_first = np.repeat(channels_first, 2, axis=0)
    return effect._engine_only_seconds(channels_first)


def denoise_seconds(audio, rate, settings, lead_in):
    start = time.thread_time()
    voxclean.denoise(audio, rate, settings, lead_in=lead_in)
    return time.thread_time() - start


def ratio(audio, rate, settings, repeats, lead_in=0.0):
    """denoise() (with lead_in seconds of lead-in; None: the set's) over the engine alone."""
    ratios = []
    for _ in range(repeats):
        engine = engine_seconds(audio, rate, settings)
        whole = denoise_seconds(audio, rate, settings, lead_in)
        ratios.append(whole / engine)
    return statistics.median(ratios), min(ratios), max(ratios)


def threads_speedup(rate, seconds, repeats):
    recordings = [recording(rate, 2, seconds, seed=k) for k in range(4)]
    speedups = []
    for _ in range(repeats):
        start = time.perf_counter()
        for audio in recordings:
            voxclean.denoise(audio, rate)
        serial = time.perf_counter() - start
        start = time.perf_counter()
        with ThreadPoolExecutor(4) as pool:
            list(pool.map(lambda a: voxclean.denoise(a, rate), recordings))
        parallel = time.perf_counter() - start
        speedups.append(serial / parallel)
    return statistics.median(speedups), min(speedups), max(speedups)


def import_seconds(repeats):
    def run(code):
        start = time.perf_counter()
        subprocess.run([sys.executable, "-c", code], check=True)
        return time.perf_counter() - start

    bare = statistics.median(run("pass") for _ in range(repeats))
    loaded = statistics.median(run("import voxclean") for _ in range(repeats))
    with_numpy = statistics.median(run("import numpy") for _ in range(repeats))
    return loaded - bare, loaded - with_numpy


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    print("denoise(lead_in=0) CPU over Engine::Process on the same samples (median, range):")
    for rate, channels, settings in [(48000, 2, "speech"), (48000, 2, "defaults"), (16000, 2, "speech"),
                                      (48000, 8, "speech"), (16000, 1, "speech")]:
        audio = recording(rate, channels, args.seconds)
        median, low, high = ratio(audio, rate, settings, args.repeats)
        print(f"  {rate} Hz, {channels} channel(s), {settings:8s}: {median:.3f} ({low:.3f} to {high:.3f})")
    # The lead-in is audio of its own that the effect runs through before the recording.
    audio = recording(48000, 2, args.seconds)
    median, low, high = ratio(audio, 48000, "speech", args.repeats, lead_in=None)
    print(f"with speech's lead-in (48000 Hz, 2 channels, {args.seconds:g} s): {median:.3f} "
          f"({low:.3f} to {high:.3f})")
    median, low, high = threads_speedup(48000, args.seconds, max(3, args.repeats // 3))
    print(f"four threads over one (48 kHz, 2 channels, 4 recordings): {median:.2f} ({low:.2f} to {high:.2f})")
    total, beyond_numpy = import_seconds(args.repeats)
    print(f"import voxclean: {1000 * total:.0f} ms ({1000 * beyond_numpy:.0f} ms beyond importing numpy)")


if __name__ == "__main__":
    main()
