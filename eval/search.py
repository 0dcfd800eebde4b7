#!/usr/bin/env python3
"""A search of a named set's values on the evaluation's development half only.

    eval/search.py speech|speech-strong [--jobs N] [--rounds R]

Run after eval/run.sh has built the programs and the corpus (build/eval-release). Starting from
the set as it stands, it changes one control at a time over a few values (coordinate descent),
each tried with `--settings SET --set ...` through voxclean_eval --half dev --try, and keeps the
value that scores best, for R rounds over the controls (default 2). It prints every trial and the
values it ends with; nothing of the held-out half is run. The score of `speech`, which keeps the
speech level and gives the best intelligibility: SI-SDR + 100 STOI, with the speech level held
within -0.2 .. +0.5 dB; of `speech-strong`, which removes more noise: SI-SDR + 0.25 times the
noise removed in the pauses, with the speech level no lower than -1 dB. Both over whole
recordings of every form (standard, speech first, quiet, silence first, low rumble).
"""
import argparse
import os
import subprocess
import sys

BUILD = "build/eval-release"

# The controls searched, by id, with the values tried.
CANDIDATES = {
    "speech": [
        (9, [1.2, 1.3, 1.4, 1.5, 1.6]),  # "Bias Comp Factor"
        (18, [-40, -35, -30, -25]),  # "Gain Funct Low Threshold [dB]"
        (1, [0.6, 0.7, 0.8]),  # "alpha SNR"
        (31, [1, 2, 3, 4]),  # low_band_bias
        (7, [0.5, 0.9, 1.3]),  # "Gain Out [dB]"
    ],
    "speech-strong": [
        (9, [1.3, 1.4, 1.5, 1.6, 1.8]),
        (18, [-35, -30, -25]),
        (1, [0.6, 0.7, 0.8]),
        (31, [1, 2, 3, 4]),
        (7, [0.2, 0.5, 0.9]),
    ],
}

FIELDS = ["si_sdr", "si_sdr_later", "stoi", "stoi_later", "pauses", "pauses_first", "level",
          "standard", "speech_first", "quiet", "silence_first", "low_rumble"]


def score(name, figures):
    if name == "speech":
        if not -0.2 <= figures["level"] <= 0.5:
            return float("-inf")
        return figures["si_sdr"] + 100.0 * figures["stoi"]
    if figures["level"] < -1.0:
        return float("-inf")
    return figures["si_sdr"] + 0.25 * figures["pauses"]


def trial_arguments(name, values):
    words = ["--settings", name]
    for control, value in values.items():
        words += ["--set", "%d=%s" % (control, value)]
    return " ".join(words)


def run(trials, jobs):
    """Figures of each trial (an argument string) on the development half."""
    command = [os.path.join(BUILD, "voxclean_eval"), "--xarphost",
               os.path.join(BUILD, "bin", "xarphost"), "--corpus", os.path.join(BUILD, "corpus"),
               "--work", os.path.join(BUILD, "search-work"), "--half", "dev",
               "--jobs", str(jobs)]
    for trial in trials:
        command += ["--try", trial]
    output = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    figures = {}
    for line in output.splitlines():
        parts = line.split("\t")
        figures[parts[0]] = dict(zip(FIELDS, map(float, parts[1:])))
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set", choices=sorted(CANDIDATES))
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--rounds", type=int, default=2)
    options = parser.parse_args()
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

    chosen = {}  # control id -> value; absent: the set's own
    baseline = trial_arguments(options.set, chosen)
    best = score(options.set, run([baseline], options.jobs)[baseline])
    print("the set as it stands: score %.3f" % best, flush=True)
    for round_number in range(options.rounds):
        changed = False
        for control, values in CANDIDATES[options.set]:
            trials = {}
            for value in values:
                trial = dict(chosen)
                trial[control] = value
                trials[trial_arguments(options.set, trial)] = value
            figures = run(list(trials), options.jobs)
            for arguments, value in trials.items():
                f = figures[arguments]
                s = score(options.set, f)
                print("round %d  %d=%-6s score %8.3f  SI-SDR %+.2f (from 1 s %+.2f)  STOI %+.4f  "
                      "pauses %.1f (first s %.1f)  level %+.2f  forms %s" %
                      (round_number + 1, control, value, s, f["si_sdr"], f["si_sdr_later"],
                       f["stoi"], f["pauses"], f["pauses_first"], f["level"],
                       " ".join("%+.1f" % f[k] for k in FIELDS[7:])), flush=True)
                if s > best + 1e-9:
                    best, chosen[control], changed = s, value, True
        print("after round %d: %s (score %.3f)" % (round_number + 1, chosen, best), flush=True)
        if not changed:
            break
    print("chosen: %s" % trial_arguments(options.set, chosen))


if __name__ == "__main__":
    sys.exit(main())
