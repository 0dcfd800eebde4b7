#!/usr/bin/python3
"""Compares what a PipeWire chain made of a played recording with xarphost's output.

  chain_compare.py taken RECORDING.wav PLAYED.wav TAKEN.wav
  chain_compare.py compare RECORDING.wav REFERENCE.wav FRAMES BOUND

RECORDING has two channels recorded in the same cycles as the chain ran, from its first one:
the microphone as the chain took it, and the chain's output.

`taken` checks that the microphone channel holds PLAYED sample for sample (after the cycles in
which the microphone had nothing yet), says where, and writes that channel to TAKEN.wav: the
chain's input.

`compare` finds where REFERENCE (`xarphost process TAKEN.wav --align`) starts in the output
channel, the chain's delay, and prints it with the largest difference between the two over the
first FRAMES frames; exits 1 above BOUND (of full scale).
"""
import sys

import numpy as np
import soundfile as sf


def lag_of(signal, pattern):
    """Where pattern lies in signal, by the peak of their cross-correlation."""
    n = 1 << int(np.ceil(np.log2(len(signal) + len(pattern))))
    spectrum = np.fft.rfft(signal, n) * np.conj(np.fft.rfft(pattern, n))
    correlation = np.fft.irfft(spectrum, n)[: len(signal) - len(pattern) + 1]
    return int(np.argmax(correlation))


def taken(recording_path, played_path, taken_path):
    recording, rate = sf.read(recording_path, dtype="float32", always_2d=True)
    played, _ = sf.read(played_path, dtype="float32")
    microphone = recording[:, 0]
    start = lag_of(microphone, played[: len(played) // 2])
    end = min(len(microphone), start + len(played))
    if not np.array_equal(microphone[start:end], played[: end - start]):
        print(f"chain_compare: the microphone channel does not hold the played file (best at "
              f"frame {start})")
        return 1
    print(f"chain_compare: the chain took {start} frames of silence, then the played file "
          f"sample for sample ({end - start} of its {len(played)} frames recorded)")
    sf.write(taken_path, microphone, rate, subtype="FLOAT")
    return 0


def compare(recording_path, reference_path, frames, bound):
    recording, rate = sf.read(recording_path, dtype="float32", always_2d=True)
    reference, _ = sf.read(reference_path, dtype="float32")
    output = recording[:, 1]
    delay = lag_of(output, reference[:frames])
    if len(output) < delay + frames:
        print(f"chain_compare: the output ends {delay + frames - len(output)} frames short")
        return 1
    difference = np.abs(output[delay:delay + frames].astype(np.float64) - reference[:frames])
    worst = float(difference.max())
    print(f"chain_compare: the chain's output comes {delay} frames after its input "
          f"({1000.0 * delay / rate:.1f} ms at {rate} Hz); over {frames} frames the largest "
          f"difference from xarphost is {worst:.3g} of full scale (bound {bound:g})")
    return 0 if worst <= bound else 1


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "taken":
        return taken(*sys.argv[2:5])
    if len(sys.argv) == 6 and sys.argv[1] == "compare":
        return compare(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]))
    raise SystemExit(__doc__)


sys.exit(main())
