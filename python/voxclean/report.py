"""A picture of what the effect did to a recording, read at a glance:

- the level over time of the input, of the output, and of the effect's own noise estimate (the
  engine's noise power per channel, read between frames as it runs);
- the long-term spectra of the noise before and after, in the pauses (the frames whose level
  stays within 1.5 dB of the noise estimate, away from the words), with the estimate's spectrum beside them.

    python -m voxclean.report IN.wav OUT.png [--settings NAME] [--set NAME=VALUE ...]
                              [--channel C] [--overwrite]

measure() gives the figures without a picture; plot() draws them (matplotlib, Agg).
"""

from __future__ import annotations

import argparse
import os
import sys
from dataclasses import dataclass
from typing import Any, Optional, Sequence

import numpy as np

from ._audio import as_samples, frames_by_channels, recording_layout
from ._controls import parse_settings
from ._denoise import Denoiser
from ._errors import OutputExistsError, VoxCleanError
from ._settings import SPEECH
from ._temporaries import temporary_path

# Frames within this many dB above the noise estimate count as pauses (noise alone), unless
# they lie within _PAUSE_GUARD_SECONDS of a frame that does not (the onsets and tails of words,
# which the filter's frames reach into).
_PAUSE_MARGIN_DB = 1.5
_PAUSE_GUARD_SECONDS = 0.06
_FLOOR = 1e-20


@dataclass
class Measures:
    """The figures of the picture.

    Attributes:
        times: the end of each internal frame in seconds.
        input_level_db, output_level_db: each frame's mean square in dB of full scale (dBFS),
            the output lined up with the input.
        noise_level_db: the mean square that the effect's noise estimate stands for, in dBFS.
        frequencies: the spectra's frequencies in Hz.
        input_noise_db, output_noise_db: the long-term power spectral density of the pauses
            before and after, in dB of full scale per Hz.
        estimate_db: the effect's noise estimate over the same frames, in the same units.
        pause_fraction: the share of the frames that count as pauses.
        removed_in_pauses_db: how much less power the output has than the input in the pauses.
        frame_size, sample_rate, settings: the run's.
    """

    times: np.ndarray
    input_level_db: np.ndarray
    output_level_db: np.ndarray
    noise_level_db: np.ndarray
    frequencies: np.ndarray
    input_noise_db: np.ndarray
    output_noise_db: np.ndarray
    estimate_db: np.ndarray
    pause_fraction: float
    removed_in_pauses_db: float
    frame_size: int
    sample_rate: int
    settings: str


def _db(power: np.ndarray) -> np.ndarray:
    return 10.0 * np.log10(np.maximum(power, _FLOOR))


def measure(
    audio: Any,
    sample_rate: int,
    settings: Optional[str] = SPEECH,
    *,
    channel_axis: Optional[int] = None,
    channel: Optional[int] = None,
    **controls: Any,
) -> Measures:
    """Runs the recording through a Denoiser a frame at a time, reading the effect's noise
    estimate after each, and measures levels and pause spectra (of one channel, or the mean
    power over the channels when channel is None). The layout rule is denoise()'s."""
    array = as_samples(audio)
    samples = frames_by_channels(array, recording_layout(array, channel_axis)).astype(np.float64)
    frames, channels = samples.shape
    if channel is not None and not 0 <= channel < channels:
        raise VoxCleanError(f"channel {channel} of a recording of {channels} channels")
    denoiser = Denoiser(sample_rate, channels, settings, **controls)
    n, latency = denoiser.frame_size, denoiser.latency
    count = frames // n
    if count < 2:
        raise VoxCleanError(f"the recording is shorter than two frames of {n} samples")
    outputs, estimates = [], []
    for j in range(count):
        outputs.append(denoiser.process(samples[j * n:(j + 1) * n]))
        # A chunk of one whole frame completes that frame: the estimate is frame j's.
        estimates.append(denoiser.noise_estimate())
    outputs.append(denoiser.process(samples[count * n:]))
    outputs.append(denoiser.flush())
    output = np.concatenate(outputs)[latency:latency + frames]
    noise = np.stack(estimates)  # (frames, channels, N + 1)

    picked = slice(None) if channel is None else slice(channel, channel + 1)
    framed_in = samples[: count * n, picked].reshape(count, n, -1)
    framed_out = output[: count * n, picked].reshape(count, n, -1)
    input_power = np.mean(framed_in**2, axis=(1, 2))
    output_power = np.mean(framed_out**2, axis=(1, 2))
    lam = noise[:, picked, :].mean(axis=1)  # (frames, N + 1)
    # The estimate is of |X_k|^2 for frames of 2N samples under a square-root Hann window, whose
    # squares sum to N: Parseval gives the mean square it stands for.
    full_sum = 2.0 * lam.sum(axis=1) - lam[:, 0] - lam[:, -1]
    noise_power = full_sum / (2.0 * n) / n

    pauses = input_power <= noise_power * 10 ** (_PAUSE_MARGIN_DB / 10)
    guard = max(2, int(round(_PAUSE_GUARD_SECONDS * sample_rate / n)))
    sound = np.convolve(~pauses, np.ones(2 * guard + 1), mode="same") > 0
    pauses &= ~sound
    pauses[: max(1, count // 20)] = False  # the start-up, before the estimate settles
    if pauses.sum() < 2:
        # No frame near the estimate: the quietest fifth of the recording.
        pauses = input_power <= np.quantile(input_power, 0.2)
    frequencies, input_noise = _pause_spectrum(samples[:, picked], pauses, n, sample_rate)
    _, output_noise = _pause_spectrum(output[:, picked], pauses, n, sample_rate)
    # The estimate in the same units: one-sided density 2 |X|^2 / (fs sum w^2), sum w^2 = N.
    estimate = 2.0 * lam[pauses].mean(axis=0) / (sample_rate * n)
    estimate[0] /= 2.0
    estimate[-1] /= 2.0
    removed = float(_db(input_power[pauses].mean()) - _db(output_power[pauses].mean()))
    return Measures(
        times=(np.arange(count) + 1) * n / sample_rate,
        input_level_db=_db(input_power),
        output_level_db=_db(output_power),
        noise_level_db=_db(noise_power),
        frequencies=frequencies,
        input_noise_db=_db(input_noise),
        output_noise_db=_db(output_noise),
        estimate_db=_db(estimate),
        pause_fraction=float(pauses.mean()),
        removed_in_pauses_db=removed,
        frame_size=n,
        sample_rate=int(sample_rate),
        settings=denoiser.settings,
    )


def _pause_spectrum(samples: np.ndarray, pauses: np.ndarray, n: int, rate: int):
    """The mean one-sided power spectral density of the pause frames: each frame of n samples
    with the n before it under a Hann window of 2n, over the chosen channels."""
    window = np.hanning(2 * n + 1)[:-1]
    total = np.zeros(n + 1)
    used = 0
    for j in np.flatnonzero(pauses):
        if j == 0:
            continue
        segment = samples[(j - 1) * n:(j + 1) * n] * window[:, None]
        total += (np.abs(np.fft.rfft(segment, axis=0)) ** 2).mean(axis=1)
        used += 1
    density = 2.0 * total / max(used, 1) / (rate * np.sum(window**2))
    density[0] /= 2.0
    density[-1] /= 2.0
    return np.fft.rfftfreq(2 * n, 1.0 / rate), density


def plot(measures: Measures, png: str, *, title: str = "", overwrite: bool = False) -> None:
    """Draws the picture into a PNG file, written under a temporary name and renamed when
    complete; an existing file is replaced only with overwrite."""
    import matplotlib

    matplotlib.use("Agg")
    from matplotlib import pyplot

    if os.path.exists(png) and not overwrite:
        raise OutputExistsError(f"'{png}' exists; pass overwrite=True (--overwrite) to replace it")
    m = measures
    figure, (levels, spectra) = pyplot.subplots(2, 1, figsize=(10, 7.5), constrained_layout=True)
    figure.suptitle(
        (title + "\n" if title else "")
        + f"settings {m.settings}, frame {m.frame_size} at {m.sample_rate} Hz: "
        f"{m.removed_in_pauses_db:.1f} dB of noise removed in the pauses"
    )
    levels.plot(m.times, m.input_level_db, color="0.6", linewidth=0.8, label="input")
    levels.plot(m.times, m.output_level_db, color="tab:blue", linewidth=0.8, label="output")
    levels.plot(m.times, m.noise_level_db, color="tab:orange", linewidth=1.6, linestyle="--",
                label="the effect's noise estimate")
    top = float(np.max(m.input_level_db))
    levels.set_ylim(max(top - 90.0, float(np.min(m.output_level_db)) - 3.0), top + 6.0)
    levels.set_xlabel("time [s]")
    levels.set_ylabel("level (mean square per frame) [dBFS]")
    levels.set_title("Level over time")
    levels.grid(True, alpha=0.3)
    levels.legend(loc="lower right")

    shown = m.frequencies > 0
    f = m.frequencies[shown]
    spectra.semilogx(f, m.input_noise_db[shown], color="0.45", label="noise before (input, pauses)")
    spectra.semilogx(f, m.output_noise_db[shown], color="tab:blue", label="noise after (output, pauses)")
    spectra.semilogx(f, m.estimate_db[shown], color="tab:orange", linestyle="--",
                     label="the effect's noise estimate")
    spectra.set_xlim(f[0], f[-1])
    spectra.set_xlabel("frequency [Hz]")
    spectra.set_ylabel("power spectral density [dBFS/Hz]")
    spectra.set_title(f"Long-term spectra of the noise ({100 * m.pause_fraction:.0f} % of the frames count as pauses)")
    spectra.grid(True, which="both", alpha=0.3)
    spectra.legend(loc="lower left")

    temporary = temporary_path(png)
    try:
        figure.savefig(temporary, format="png", dpi=100)
        os.replace(temporary, png) if overwrite else _publish_new(temporary, png)
    finally:
        pyplot.close(figure)
        if os.path.lexists(temporary):
            os.unlink(temporary)


def _publish_new(temporary: str, target: str) -> None:
    from ._files import _publish

    _publish(temporary, target, overwrite=False)


def main(argv: Optional[Sequence[str]] = None) -> int:
    """The command line: python -m voxclean.report IN OUT.png [options]."""
    parser = argparse.ArgumentParser(
        prog="python -m voxclean.report",
        description="Draws the level over time of a recording, of its denoised output and of the "
        "effect's noise estimate, and the spectra of the noise before and after, into a PNG.",
    )
    parser.add_argument("input", help="the recording (any format soundfile reads)")
    parser.add_argument("png", help="the picture to write")
    parser.add_argument("--settings", default=SPEECH, help="named settings set (default: speech; "
                        "'defaults' for the effect's own)")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="a control by label, symbol or id, after the set (repeatable)")
    parser.add_argument("--channel", type=int, default=None,
                        help="one channel (from 0) instead of the mean over all")
    parser.add_argument("--overwrite", action="store_true", help="replace an existing PNG")
    args = parser.parse_args(argv)
    try:
        controls = parse_settings(args.set)
    except ValueError as error:
        parser.error(str(error))
    try:
        import soundfile

        audio, rate = soundfile.read(args.input, dtype="float64", always_2d=True)
        measures = measure(audio, rate, args.settings, channel_axis=1, channel=args.channel,
                           **controls)
        plot(measures, args.png, title=os.path.basename(args.input), overwrite=args.overwrite)
    except (VoxCleanError, OSError, RuntimeError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    print(f"{args.png}: {measures.removed_in_pauses_db:.1f} dB of noise removed in the pauses "
          f"({100 * measures.pause_fraction:.0f} % of the frames)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
