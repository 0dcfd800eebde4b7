#!/usr/bin/env python3
"""Methods compared recording by recording, from voxclean_eval's --details file.

    eval/compare.py DETAILS [--against METHOD] [--figures NAME,...]

For all recordings and for each form on its own, one row per method: the mean of each figure
and, for every method but the one it is compared against (--against, default the last in the
file), the mean of its difference from that method on the same recordings with the standard
error of that mean (the spread of the differences over the recordings, over the square root of
their count). A difference of a few standard errors is the methods' own; within about one it is
the choice of recordings. The figures are the changes against the noisy input that the tables
give: SI-SDR, STOI and the pauses over whole recordings and from 1 s on, the pauses of the first
second, the speech level, and the SI-SDR and speech level of the first word (the first second of
speech).
"""
import argparse
import csv
import math
import sys

FIGURES = {
    "si_sdr": "SI-SDR",
    "si_sdr_later": "from 1 s",
    "stoi": "STOI",
    "stoi_later": "from 1 s",
    "pauses": "pauses",
    "pauses_later": "from 1 s",
    "pauses_first": "first second",
    "level": "level",
    "si_sdr_first_word": "first word SI-SDR",
    "level_first_word": "first word level",
}


def mean_and_error(values):
    mean = sum(values) / len(values)
    if len(values) < 2:
        return mean, 0.0
    spread = math.sqrt(sum((v - mean) ** 2 for v in values) / (len(values) - 1))
    return mean, spread / math.sqrt(len(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("details")
    parser.add_argument("--against", help="the method compared against (default: the last)")
    parser.add_argument("--figures", default=",".join(FIGURES),
                        help="the figures shown, by column name: " + ",".join(FIGURES))
    options = parser.parse_args()
    figures = options.figures.split(",")
    unknown = [f for f in figures if f not in FIGURES]
    if unknown:
        parser.error("unknown figures: " + ",".join(unknown))

    with open(options.details, newline="") as file:
        rows = list(csv.DictReader(file, delimiter="\t"))
    methods = list(dict.fromkeys(row["method"] for row in rows))
    against = options.against or methods[-1]
    if against not in methods:
        parser.error("no method %r in %s" % (against, options.details))
    by_method = {m: {} for m in methods}
    forms = {}
    for row in rows:
        by_method[row["method"]][row["index"]] = row
        forms[row["index"]] = row["form"]

    groups = [("all", sorted(forms, key=int))]
    for form in dict.fromkeys(forms.values()):
        groups.append((form, [i for i in sorted(forms, key=int) if forms[i] == form]))
    width = max(len(m) for m in methods)
    for name, indices in groups:
        print("\n%s (%d recordings), each figure's mean; differences from %s:" %
              (name, len(indices), against))
        print("%-*s | %s" % (width, "method", " | ".join(FIGURES[f] for f in figures)))
        for method in methods:
            cells = []
            for figure in figures:
                values = [float(by_method[method][i][figure]) for i in indices]
                mean, _ = mean_and_error(values)
                cell = "%+.3f" % mean
                if method != against:
                    difference, error = mean_and_error(
                        [v - float(by_method[against][i][figure]) for v, i in zip(values, indices)])
                    cell += " (%+.3f ± %.3f)" % (difference, error)
                cells.append(cell)
            print("%-*s | %s" % (width, method, " | ".join(cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
