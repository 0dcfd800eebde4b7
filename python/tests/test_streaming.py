"""A Denoiser's stream gives the whole recording's result without a lead-in exactly, however it is
cut into chunks, in either layout, float32 or float64, strided or Fortran-ordered; latency is
2 N."""

import numpy as np
import pytest

import voxclean
from conftest import speech_like

RATE = 16000
CHUNKINGS = {"1": [1], "37": [37], "1000": [1000], "4096": [4096], "mix": [1, 37, 1000, 5, 4096, 129]}


def streamed(denoiser, audio, sizes, axis):
    frames = audio.shape[axis] if audio.ndim == 2 else len(audio)
    pieces, done, b = [], 0, 0
    while done < frames:
        count = sizes[b % len(sizes)]
        index = slice(done, done + count)
        chunk = audio[index] if audio.ndim == 1 or axis == 0 else audio[:, index]
        pieces.append(denoiser.process(chunk))
        done += count
        b += 1
    pieces.append(denoiser.flush())
    whole = np.concatenate(pieces, axis=0 if audio.ndim == 1 or axis == 0 else 1)
    return whole[denoiser.latency:] if audio.ndim == 1 or axis == 0 else whole[:, denoiser.latency:]


@pytest.fixture(scope="module")
def audio():
    return speech_like(RATE, 2, seconds=1.2)


@pytest.fixture(scope="module")
def expected(audio):
    return voxclean.denoise(audio, RATE, lead_in=0)


@pytest.mark.parametrize("chunking", CHUNKINGS, ids=list(CHUNKINGS))
def test_chunks_of_any_length_give_the_whole_recording(audio, expected, chunking):
    denoiser = voxclean.Denoiser(RATE, 2)
    assert denoiser.latency == 2 * denoiser.frame_size == 256
    np.testing.assert_array_equal(streamed(denoiser, audio, CHUNKINGS[chunking], 0), expected)
    # The stream restarted at flush(): a second pass gives the same.
    np.testing.assert_array_equal(streamed(denoiser, audio, CHUNKINGS[chunking], 0), expected)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("form", ["contiguous", "channels-first", "strided", "fortran"])
def test_layouts_and_types_read_in_place_give_the_same(audio, expected, dtype, form):
    samples = audio.astype(dtype)
    want = expected.astype(dtype)
    axis = 0
    if form == "channels-first":
        samples, want, axis = np.ascontiguousarray(samples.T), want.T, 1
    elif form == "strided":
        wide = np.zeros((2 * len(samples), 5), dtype)
        wide[::2, 1:5:3] = samples
        samples = wide[::2, 1:5:3]
    elif form == "fortran":
        samples = np.asfortranarray(samples)
    channel_axis = 0 if axis == 1 else -1
    denoiser = voxclean.Denoiser(RATE, 2, channel_axis=channel_axis)
    out = streamed(denoiser, samples, [1000, 37], axis)
    assert out.dtype == dtype
    np.testing.assert_array_equal(out, want)
    whole = voxclean.denoise(
        samples, RATE, channel_axis=channel_axis if axis == 1 else None, lead_in=0
    )
    assert whole.dtype == dtype and whole.shape == samples.shape
    np.testing.assert_array_equal(whole, want)


def test_mono_streams_as_its_one_channel(audio):
    mono = audio[:, 0]
    denoiser = voxclean.Denoiser(RATE, 1)
    out = streamed(denoiser, mono, [37, 1000], 0)
    np.testing.assert_array_equal(out, voxclean.denoise(mono, RATE, lead_in=0))
    # As a column: the same samples.
    np.testing.assert_array_equal(voxclean.denoise(mono[:, None], RATE, lead_in=0)[:, 0], out)


def test_reset_drops_the_stream_and_changes_between_streams_apply(audio, expected):
    denoiser = voxclean.Denoiser(RATE, 2)
    denoiser.process(audio[:500])
    denoiser.reset()
    np.testing.assert_array_equal(streamed(denoiser, audio, [4096], 0), expected)
    # A change that rebuilds the engine, between streams: the same as asking for it at the start.
    denoiser["Internal FrameSize (pot2)"] = 256
    assert (denoiser.frame_size, denoiser.latency) == (256, 512)
    np.testing.assert_array_equal(
        streamed(denoiser, audio, [1000], 0),
        voxclean.denoise(audio, RATE, lead_in=0, internal_framesize_pot2=256),
    )


def test_a_change_mid_stream_takes_effect_from_the_next_chunk(audio):
    first, second = audio[:8000], audio[8000:]
    denoiser = voxclean.Denoiser(RATE, 2)
    head = denoiser.process(first)
    denoiser["gain_out_db"] = -6.0
    tail = denoiser.process(second)
    reference = voxclean.Denoiser(RATE, 2)
    np.testing.assert_array_equal(reference.process(first), head)
    assert not np.array_equal(reference.process(second), tail)
