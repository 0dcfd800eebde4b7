"""denoise(), a whole recording at once, and Denoiser, a stream of chunks."""

from __future__ import annotations

import contextlib
import threading
import warnings
from typing import Any, Dict, Iterator, Optional

import numpy as np

from ._audio import (
    as_samples,
    check_channels,
    check_sample_rate,
    chunk_layout,
    frames_by_channels,
    native,
    normalised_axis,
    recording_layout,
)
from ._controls import ControlName, current_value, resolve, set_control, values_of
from ._errors import ConcurrentUseError, InvalidValueError, StreamStateError, VoxCleanWarning
from ._settings import (
    DEFAULTS,
    SPEECH,
    apply_settings,
    check_settings,
    lead_in_seconds,
    make_effect,
    start,
)


def _warn_not_finite(count: int) -> None:
    if count:
        warnings.warn(
            f"{count} input samples were NaN or infinite: the effect took them as silence",
            VoxCleanWarning,
            stacklevel=3,
        )


def denoise(
    audio: Any,
    sample_rate: int,
    settings: Optional[str] = SPEECH,
    *,
    channel_axis: Optional[int] = None,
    lead_in: Optional[float] = None,
    **controls: Any,
) -> np.ndarray:
    """Denoises a whole recording and returns it lined up with the input: the same shape and
    dtype, the effect's latency removed and its tail flushed, as `xarphost process --align` does
    (and with the same samples). With a named set, the effect first learns the noise on the
    opening of the recording's sound (the set's lead_in_seconds, time-reversed, its output
    dropped), so that the first word meets a settled noise estimate, as xarphost does.

    Args:
        audio: float32 or float64 samples at full scale 1.0, of any strides (read in place).
            1-D is mono (fed to the effect's two channels, one returned, as xarphost does with a
            mono file); 2-D holds 1 to 64 channels along channel_axis.
        sample_rate: in Hz.
        settings: the named settings set applied first: "speech" (the default: the effect's own
            defaults harm speech), "speech-strong", or "defaults" for the effect's own defaults.
        channel_axis: the axis of a 2-D array that holds the channels (0 or 1, or -1, -2). When
            None, it is inferred only where that is certain, when exactly one axis is 1 to 64
            long; otherwise AudioError asks for it.
        lead_in: seconds of the lead-in (xarphost's --lead-in); None: the set's (none with
            "defaults"); 0: none, which gives what a Denoiser streams.
        **controls: control values applied after the set, in order, by symbol
            (gain_out_db=0.9, hp_freq=80); labels and ids work through a dict:
            **{"Gain Out [dB]": 0.9}.

    Raises:
        AudioError: samples of another type (integers: the message says how to scale them),
            more than two dimensions, 0 or more than 64 channels, a layout that is not certain.
        UnknownNameError: an unknown settings set, an unknown or ambiguous control name.
        InvalidValueError: a control value the effect does not take (the range is in the
            message).

    Warns VoxCleanWarning where the effect takes a value otherwise than asked, and where samples
    are NaN or infinite (they count as silence; the output stays finite). Thread-safe: each call
    has an effect of its own, and the GIL is released while the audio is processed.
    """
    array = as_samples(audio)
    axis = recording_layout(array, channel_axis)
    rate = check_sample_rate(sample_rate)
    name = check_settings(settings)
    samples = frames_by_channels(native(array), axis)
    effect = make_effect(rate, samples.shape[1], name, controls)
    output = np.empty(array.shape, samples.dtype)
    _warn_not_finite(
        effect.whole(
            samples,
            frames_by_channels(output, axis),
            lead_in_seconds(name) if lead_in is None else _lead_in(lead_in),
        )
    )
    return output if output.dtype == array.dtype else output.astype(array.dtype)


def _lead_in(seconds: Any) -> float:
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
        raise InvalidValueError(f"lead_in takes seconds from 0 to 60, not {seconds!r}")
    if not 0.0 <= float(seconds) <= 60.0:
        raise InvalidValueError(f"lead_in takes seconds from 0 to 60, not {seconds!r}")
    return float(seconds)


class Denoiser:
    """Denoises a stream of chunks, with the effect's state carried from chunk to chunk.

    Each process(chunk) gives as many samples out as went in, late by `latency` samples;
    flush() gives the tail and starts a new stream. The output does not depend on how the stream
    is cut into chunks: process() over any chunks, then flush(), without the first `latency`
    samples, is denoise() of the whole.

    Args:
        sample_rate: in Hz.
        channels: 1 (mono: fed to the effect's two channels, one returned) to 64.
        settings: the named settings set applied first: "speech" (the default: the effect's own
            defaults harm speech), "speech-strong", or "defaults" for the effect's own defaults.
        channel_axis: the axis of each 2-D chunk that holds the channels; -1 (the default) is
            (frames, channels), as soundfile gives them. A Denoiser never guesses: a chunk that
            does not fit is refused (a transposed one with the fix in the message).
        **controls: control values applied after the set, in order, as for denoise().

    Controls are read and set by label, symbol or id: d["Gain Out [dB]"] = 0.9,
    d["gain_out_db"], d[7]. A change that rebuilds the engine (the frame size, the history, a
    shelf's order, "Algorithm Reset") is made between streams only: after flush() or reset(), or
    before the first chunk. Every other change takes effect from the next chunk on.

    A Denoiser is used by one thread at a time; a call from a second thread while one runs
    raises ConcurrentUseError. The GIL is released while audio is processed, so Denoisers of
    separate threads run in parallel.
    """

    def __init__(
        self,
        sample_rate: int,
        channels: int,
        settings: Optional[str] = SPEECH,
        *,
        channel_axis: int = -1,
        **controls: Any,
    ) -> None:
        self._sample_rate = check_sample_rate(sample_rate)
        self._channels = check_channels(channels)
        self._channel_axis = channel_axis
        self._axis = normalised_axis(channel_axis)
        self._settings = check_settings(settings)
        self._lock = threading.Lock()
        self._effect = make_effect(self._sample_rate, self._channels, self._settings, controls)
        self._last_chunk = (2 if self._channels > 1 else 1, np.dtype(np.float64))

    def __repr__(self) -> str:
        return (
            f"Denoiser(sample_rate={self._sample_rate}, channels={self._channels}, "
            f"settings={self._settings!r}, channel_axis={self._channel_axis}, "
            f"frame_size={self.frame_size}, latency={self.latency})"
        )

    @contextlib.contextmanager
    def _claimed(self) -> Iterator[Any]:
        if not self._lock.acquire(blocking=False):
            raise ConcurrentUseError(
                "this Denoiser is in use by another thread: give each thread a Denoiser of its own"
            )
        try:
            yield self._effect
        finally:
            self._lock.release()

    @property
    def sample_rate(self) -> int:
        """The sample rate in Hz."""
        return self._sample_rate

    @property
    def channels(self) -> int:
        """The channels of each chunk (1 is mono)."""
        return self._channels

    @property
    def channel_axis(self) -> int:
        """The axis of a 2-D chunk that holds the channels, as given."""
        return self._channel_axis

    @property
    def settings(self) -> str:
        """The named settings set applied last ("defaults": the effect's own)."""
        return self._settings

    @property
    def frame_size(self) -> int:
        """The effect's internal frame N in samples ("Internal FrameSize (pot2)")."""
        return self._effect.frame_size

    @property
    def latency(self) -> int:
        """How many samples late the output of process() comes: 2 N, the engine's frame and the
        frame that takes chunks of any length."""
        return self._effect.latency

    @property
    def position(self) -> int:
        """Samples of each channel taken since the stream started."""
        return self._effect.position

    def process(self, chunk: Any) -> np.ndarray:
        """Denoises the next chunk of the stream: float32 or float64 samples at full scale 1.0,
        (frames, channels) along the Denoiser's channel_axis (1-D for a mono Denoiser), any
        strides. Returns as many samples, of the same shape and dtype, `latency` samples late
        (the first `latency` samples of a stream are the effect's start-up, silence in)."""
        with self._claimed() as effect:
            array = as_samples(chunk, "the chunk")
            chunk_layout(array, self._channels, self._axis)
            samples = native(array)
            output = np.empty(array.shape, samples.dtype)
            not_finite = effect.stream(
                frames_by_channels(samples, self._axis), frames_by_channels(output, self._axis)
            )
            self._last_chunk = (array.ndim, array.dtype)
        _warn_not_finite(not_finite)
        return output if output.dtype == array.dtype else output.astype(array.dtype)

    def flush(self) -> np.ndarray:
        """The stream's tail: the last `latency` samples of output, for silence in; then a new
        stream starts (from the effect's reset values, with the controls as they are). The tail
        has the layout and dtype of the last chunk (float64 before any)."""
        with self._claimed() as effect:
            ndim, dtype = self._last_chunk
            latency = effect.latency
            if ndim == 1:
                shape: tuple = (latency,)
            else:
                shape = (latency, self._channels) if self._axis == 1 else (self._channels, latency)
            output = np.empty(shape, dtype.newbyteorder("="))
            effect.flush(frames_by_channels(output, self._axis))
        return output if output.dtype == dtype else output.astype(dtype)

    def reset(self) -> None:
        """Drops the stream without its tail and starts a new one (from the effect's reset
        values, with the controls as they are)."""
        with self._claimed() as effect:
            start(effect)

    def __getitem__(self, name: ControlName) -> Any:
        """A control's value by label, symbol or id: a number, an int, a list's entry text, a
        switch as a bool, a triple as (frequency, gain, order), band gains as a tuple."""
        with self._claimed() as effect:
            info, component = resolve(name)
            return current_value(effect, info, component)

    def __setitem__(self, name: ControlName, value: Any) -> None:
        """Sets a control by label, symbol or id, as on the effect's panel (a list by its entry's
        text or value, a switch by True or False, a button pressed by True). Raises
        InvalidValueError out of range, StreamStateError for a change that rebuilds the engine in
        the middle of a stream; warns VoxCleanWarning where the effect takes another value."""
        with self._claimed() as effect:
            if set_control(effect, name, value, mid_stream=effect.position > 0):
                start(effect)

    def values(self) -> Dict[str, Any]:
        """The value of every enabled control by symbol (push buttons have none), in an order
        that a new Denoiser takes again: Denoiser(rate, channels, **d.values())."""
        with self._claimed() as effect:
            return values_of(effect)

    def apply_settings(self, settings: str) -> None:
        """Applies a named settings set over the current values, as xarphost's --settings does
        (controls the set does not name keep theirs); "defaults" returns every control to the
        effect's own defaults. Between streams only, since a set sets the frame size."""
        name = check_settings(settings)
        with self._claimed() as effect:
            if effect.position > 0:
                raise StreamStateError(
                    "a settings set sets the frame size, which rebuilds the engine: apply it "
                    "between streams (call flush() or reset() first)"
                )
            if name == DEFAULTS:
                self._effect = make_effect(self._sample_rate, self._channels, DEFAULTS, {})
            else:
                apply_settings(effect, name)
                start(effect)
            self._settings = name

    def noise_estimate(self) -> np.ndarray:
        """The effect's noise power estimate as the engine holds it now, after the last whole
        frame: an array of (channels, frame_size + 1) bins (a mono Denoiser's one channel), the
        power per bin of the effect's analysis spectrum at full scale 1, at the frequencies of
        noise_frequencies. Read it between chunks, e.g. to show what the effect takes for noise."""
        with self._claimed() as effect:
            return effect.noise_estimate()

    @property
    def noise_frequencies(self) -> np.ndarray:
        """The frequency in Hz of each bin of noise_estimate()."""
        frame = self._effect.frame_size
        return np.arange(frame + 1) * (self._sample_rate / (2.0 * frame))
