"""Checking samples and their layout: what denoise() and a Denoiser take, and the clear errors
for what they do not. Every check runs before the effect sees a sample."""

from __future__ import annotations

import numbers
from typing import Any, Optional, Tuple

import numpy as np

from . import _voxclean
from ._errors import AudioError

MAX_CHANNELS: int = _voxclean.MAX_CHANNELS

# Full scale of the integer sample types, for the hint that says how to convert them.
_INTEGER_SCALES = {
    np.dtype(np.int8): "128",
    np.dtype(np.int16): "32768",
    np.dtype(np.int32): "2147483648",
    np.dtype(np.int64): "9223372036854775808",
}


def check_sample_rate(sample_rate: Any) -> int:
    """The sample rate as an int: a whole number of samples per second, 1 to 2**31 - 1."""
    if isinstance(sample_rate, bool) or not isinstance(sample_rate, numbers.Real):
        raise AudioError(f"the sample rate is a whole number of Hz, not {sample_rate!r}")
    rate = float(sample_rate)
    if not (rate == rate and rate == int(rate) and 1 <= rate <= 2**31 - 1):
        raise AudioError(f"the sample rate is a whole number of Hz from 1 to 2147483647, not {sample_rate!r}")
    return int(rate)


def check_channels(channels: Any) -> int:
    """A channel count: 1 (mono, fed to the effect's two channels) to 64."""
    if isinstance(channels, bool) or not isinstance(channels, numbers.Integral):
        raise AudioError(f"channels is a whole number from 1 to {MAX_CHANNELS}, not {channels!r}")
    if not 1 <= int(channels) <= MAX_CHANNELS:
        raise AudioError(
            f"{int(channels)} channels: VoxClean takes 1 to {MAX_CHANNELS} channels (1 is mono)"
        )
    return int(channels)


def as_samples(audio: Any, what: str = "audio") -> np.ndarray:
    """audio as an array of float32 or float64 samples (array-likes become arrays; a non-native
    byte order is not read in place); raises AudioError for any other type or for more than two
    dimensions."""
    array = np.asarray(audio)
    dtype = array.dtype
    if dtype.kind in "iu":
        if dtype.kind == "u" and dtype.itemsize == 1:
            hint = "(audio.astype(np.float32) - 128) / 128"
        else:
            scale = _INTEGER_SCALES.get(dtype.newbyteorder("="), "the type's full scale")
            hint = f"audio.astype(np.float32) / {scale}"
        raise AudioError(
            f"{what} has integer samples ({dtype}): VoxClean takes float32 or float64 samples at "
            f"full scale 1.0; convert them with {hint} (soundfile.read gives floats as it is)"
        )
    if dtype.kind != "f" or dtype.itemsize not in (4, 8):
        raise AudioError(
            f"{what} has samples of type {dtype}: VoxClean takes float32 or float64 samples at "
            "full scale 1.0"
        )
    if array.ndim not in (1, 2):
        raise AudioError(
            f"{what} has {array.ndim} dimensions (shape {array.shape}): VoxClean takes one "
            "recording, 1-D (mono) or 2-D (frames and channels, either way round); process "
            "several recordings one by one"
        )
    return array


def _channel_count_error(what: str, shape: Tuple[int, ...], axis: int) -> AudioError:
    channels = shape[axis]
    other = 1 - axis
    if channels == 0:
        return AudioError(f"{what} of shape {shape} has 0 channels along axis {axis}")
    hint = ""
    if 1 <= shape[other] <= MAX_CHANNELS:
        hint = f"; if its {shape[other]} channels are along axis {other}, pass channel_axis={other}"
    return AudioError(
        f"{what} of shape {shape} has {channels} channels along axis {axis}: VoxClean takes 1 to "
        f"{MAX_CHANNELS} channels{hint}"
    )


def normalised_axis(channel_axis: Any, what: str = "channel_axis") -> int:
    """A 2-D array's axis (0, 1, -1 or -2) as 0 or 1."""
    if isinstance(channel_axis, bool) or not isinstance(channel_axis, numbers.Integral) or not -2 <= channel_axis <= 1:
        raise AudioError(f"{what} is 0, 1, -1 or -2 (an axis of a 2-D array), not {channel_axis!r}")
    return int(channel_axis) % 2


def recording_layout(array: np.ndarray, channel_axis: Optional[int]) -> int:
    """The channel axis of a whole recording (0 or 1; 1 for 1-D): the one given, or the one that
    is certain: exactly one axis 1 to 64 long. Raises AudioError where it is not certain."""
    if array.ndim == 1:
        if channel_axis is not None:
            normalised_axis(channel_axis)
        return 1
    shape = array.shape
    if channel_axis is not None:
        axis = normalised_axis(channel_axis)
        if not 1 <= shape[axis] <= MAX_CHANNELS:
            raise _channel_count_error("audio", shape, axis)
        return axis
    fitting = [axis for axis in (0, 1) if 1 <= shape[axis] <= MAX_CHANNELS]
    if len(fitting) == 1:
        return fitting[0]
    if len(fitting) == 2:
        raise AudioError(
            f"audio of shape {shape}: either axis could hold its channels; pass channel_axis=0 "
            "(channels first) or channel_axis=1 (frames first, as soundfile.read gives)"
        )
    raise AudioError(
        f"audio of shape {shape} has no axis of 1 to {MAX_CHANNELS} channels: VoxClean takes 1 "
        f"to {MAX_CHANNELS} channels; pass channel_axis to say which axis holds them"
    )


def frames_by_channels(array: np.ndarray, channel_axis: int) -> np.ndarray:
    """A view of the samples as (frames, channels), no copy (1-D is one channel)."""
    if array.ndim == 1:
        return array[:, np.newaxis]
    return array if channel_axis == 1 else array.T


def native(array: np.ndarray) -> np.ndarray:
    """The samples in the machine's byte order (a copy only where they are not)."""
    return array if array.dtype.isnative else array.astype(array.dtype.newbyteorder("="))


def chunk_layout(chunk: np.ndarray, channels: int, channel_axis: int) -> None:
    """Checks that a chunk fits a Denoiser of channels channels along channel_axis; a chunk that
    looks transposed is refused with the fix."""
    if chunk.ndim == 1:
        if channels != 1:
            raise AudioError(
                f"a 1-D chunk is mono, but this Denoiser has {channels} channels: pass "
                f"(frames, channels) chunks as the Denoiser's channel_axis={channel_axis} says"
            )
        return
    shape = chunk.shape
    if shape[channel_axis] == channels:
        return
    other = 1 - channel_axis
    if shape[other] == channels:
        raise AudioError(
            f"the chunk of shape {shape} has {shape[channel_axis]} along the Denoiser's channel "
            f"axis {channel_axis} and {channels} along axis {other}: it looks transposed; pass "
            f"chunk.T, or make the Denoiser with channel_axis={other}"
        )
    raise AudioError(
        f"the chunk of shape {shape} has {shape[channel_axis]} channels along axis "
        f"{channel_axis}; this Denoiser takes {channels}"
    )
