"""The batch's scaling, as ratios measured in one run (a benchmark, not a test):

1. python -m voxclean.batch with 1, 2 and 4 local workers on the same files, each run from the
   start of the command to its end (the cluster's start and stop included), against the README's
   GNU parallel recipe with xarphost at --jobs 1, 2 and 4 on the same files; the runs of a round
   interleaved, their order turned from round to round, each into an empty folder; the ratios
   taken within each round (paired), then their median and range over the rounds;
2. the cost of a task: many short files on 4 workers, one file a task against the batch's own
   grouping, the difference per task.

    build/python-venv/bin/python python/bench/batch_bench.py [--rounds 5] [--files 48]
        [--seconds 20] [--xarphost build/native-release/bin/xarphost] [--work build/batch-bench]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import soundfile

from voxclean.batch._run import task_size

WORKERS = (1, 2, 4)


def recording(rate, channels, seconds, seed):
    rng = np.random.default_rng(seed)
    n = int(rate * seconds)
    t = np.arange(n) / rate
    words = (np.sin(2 * np.pi * 1.7 * t + seed) > 0.1).astype(float)
    voice = sum(np.sin(2 * np.pi * (120 + 5 * seed) * h * t) / h for h in range(1, 8)) * words
    noise = 0.02 * rng.standard_normal((n, channels))
    return np.clip(0.25 * voice[:, None] + noise, -1, 1)


def make_corpus(folder, files, seconds, rate=16000, channels=2):
    """files recordings in ten folders, of lengths from a half to one and a half times seconds."""
    if folder.exists():
        shutil.rmtree(folder)
    for k in range(files):
        path = folder / f"speaker{k % 10:02d}" / f"utterance{k:04d}.wav"
        path.parent.mkdir(parents=True, exist_ok=True)
        length = seconds * (0.5 + (k * 7919 % files) / max(1, files - 1))
        soundfile.write(path, recording(rate, channels, length, k), rate, subtype="PCM_16")
    return sum(soundfile.info(p).duration for p in folder.rglob("*.wav"))


def timed(command, cwd):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed ({done.returncode}): {done.stderr[-2000:]}")
    return seconds


def batch_run(work, workers, extra=(), corpus="corpus"):
    out = work / "out"
    shutil.rmtree(out, ignore_errors=True)
    return timed([sys.executable, "-m", "voxclean.batch", corpus, "--out-dir", "out", "--local",
                  str(workers), "-q", *extra], work)


def parallel_run(work, jobs, xarphost):
    """The README's recipe: parallel runs one xarphost per file, the tree mirrored."""
    out = work / "out"
    shutil.rmtree(out, ignore_errors=True)
    (work / "batch.log").unlink(missing_ok=True)
    recipe = (f"find . -type f -iname '*.wav' | parallel --jobs {jobs} --joblog ../batch.log "
              f"--resume-failed '{xarphost} process -q {{}} --out-dir ../out/{{//}} --settings speech'")
    return timed(["bash", "-c", recipe], work / "corpus")


def spread(values):
    return statistics.median(values), min(values), max(values)


def show(label, values, unit=""):
    median, low, high = spread(values)
    print(f"  {label:44s} {median:6.2f}{unit} ({low:.2f} to {high:.2f})")


def scaling(work, rounds, xarphost, audio_seconds):
    runs = [("batch", n) for n in WORKERS] + [("parallel", n) for n in WORKERS] + [("start", n) for n in WORKERS]
    times = {run: [] for run in runs}
    for r in range(rounds):
        order = runs[r % len(runs):] + runs[:r % len(runs)]
        for kind, n in order:
            if kind == "batch":
                seconds = batch_run(work, n)
            elif kind == "parallel":
                seconds = parallel_run(work, n, xarphost)
            else:
                seconds = batch_run(work, n, corpus="one")
            times[(kind, n)].append(seconds)
        print(f"  round {r + 1}: " + ", ".join(f"{k} {n}: {times[(k, n)][-1]:.2f} s" for k, n in runs),
              flush=True)
    print(f"\nspeed-up over one worker (the same {audio_seconds:.0f} s of audio; median, range of "
          f"{rounds} rounds):")
    for kind in ("batch", "parallel"):
        for n in WORKERS[1:]:
            show(f"{kind}, {n} over 1", [a / b for a, b in zip(times[(kind, 1)], times[(kind, n)])])
    work_only = {n: [t - s for t, s in zip(times[("batch", n)], times[("start", n)])] for n in WORKERS}
    for n in WORKERS[1:]:
        show(f"batch, {n} over 1, each less its start", [a / b for a, b in zip(work_only[1], work_only[n])])
    print("\nGNU parallel + xarphost's time over the batch's, at the same number of workers:")
    for n in WORKERS:
        show(f"{n} worker(s) / jobs", [p / b for p, b in zip(times[("parallel", n)], times[("batch", n)])])
        show(f"{n} worker(s) / jobs, the batch less its start",
             [p / b for p, b in zip(times[("parallel", n)], work_only[n])])
    print("\nthe batch's audio per wall-clock second, as a multiple of real time:")
    for n in WORKERS:
        show(f"{n} worker(s)", [audio_seconds / t for t in times[("batch", n)]], "x")
    print("\nthe batch's own start and end (one file of 1 s), as a share of the whole run:")
    for n in WORKERS:
        show(f"{n} worker(s): seconds", times[("start", n)], " s")
        show(f"{n} worker(s): share of the whole run", [a / b for a, b in zip(times[("start", n)], times[("batch", n)])])


def task_cost(work, rounds, files):
    corpus = work / "corpus"
    make_corpus(corpus, files, 0.5)
    grouped, single = [], []
    for r in range(rounds):
        pair = [(grouped, ()), (single, ("--files-per-task", "1"))]
        for times, extra in pair if r % 2 == 0 else pair[::-1]:
            times.append(batch_run(work, 4, extra))
    tasks = -(-files // task_size(files, 4, None))
    per_task = [(s - g) / (files - tasks) for s, g in zip(single, grouped)]
    print(f"\n{files} files of 0.5 s on 4 workers (median, range of {rounds} rounds):")
    show("one file a task over the batch's grouping", [s / g for s, g in zip(single, grouped)])
    show(f"cost of a task [ms] ({files} tasks against {tasks})", [1000 * c for c in per_task])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--files", type=int, default=48)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--short-files", type=int, default=1000)
    parser.add_argument("--xarphost", default="build/native-release/bin/xarphost")
    parser.add_argument("--work", default="build/batch-bench")
    args = parser.parse_args()
    xarphost = os.path.abspath(args.xarphost)
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    audio = make_corpus(work / "corpus", args.files, args.seconds)
    make_corpus(work / "one", 1, 1.0)
    print(f"{args.files} recordings, 16 kHz, 2 channels, {audio:.0f} s in all; load average "
          f"{os.getloadavg()[0]:.1f} on {os.cpu_count()} threads")
    scaling(work, args.rounds, xarphost, audio)
    task_cost(work, args.rounds, args.short_files)
    print(f"load average at the end: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
