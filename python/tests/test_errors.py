"""Bad input gets a clear exception of the right class, with the words that say what to do, and
changes nothing; values the effect takes otherwise than asked, and samples that are not finite,
give a VoxCleanWarning."""

import math

import numpy as np
import pytest

import voxclean
from conftest import speech_like

RATE = 16000
AUDIO = speech_like(RATE, 2, seconds=0.5)


def denoise(audio=AUDIO, **kwargs):
    return lambda: voxclean.denoise(audio, RATE, **kwargs)


def chunk_of(chunk):
    return lambda d: d.process(chunk)


def setting(name, value):
    def change(d):
        d[name] = value

    return change


def mid_stream(name, value):
    def change(d):
        d.process(AUDIO[:300])
        d[name] = value

    return change


# (case, call, exception class, built-in class, words the message carries)
CALLS = [
    ("int16", denoise((AUDIO * 32767).astype(np.int16)), voxclean.AudioError, ValueError, ["integer", "/ 32768"]),
    ("uint8", denoise(np.zeros((100, 2), np.uint8)), voxclean.AudioError, ValueError, ["- 128) / 128"]),
    ("complex", denoise(AUDIO.astype(complex)), voxclean.AudioError, ValueError, ["complex128", "float32 or float64"]),
    ("3-D", denoise(np.zeros((2, 100, 2))), voxclean.AudioError, ValueError, ["3 dimensions", "one by one"]),
    ("0 channels", denoise(np.zeros((100, 0)), channel_axis=1), voxclean.AudioError, ValueError, ["0 channels"]),
    ("65 channels", denoise(np.zeros((1000, 65)), channel_axis=1), voxclean.AudioError, ValueError, ["65 channels", "1 to 64"]),
    ("transposed axis", denoise(np.zeros((2, 1000)), channel_axis=1), voxclean.AudioError, ValueError, ["channel_axis=0"]),
    ("no channel axis", denoise(np.zeros((1000, 100))), voxclean.AudioError, ValueError, ["no axis of 1 to 64", "channel_axis"]),
    ("uncertain layout", denoise(np.zeros((30, 50))), voxclean.AudioError, ValueError, ["either axis", "channel_axis=0"]),
    ("bad rate", lambda: voxclean.denoise(AUDIO, 44100.5), voxclean.AudioError, ValueError, ["whole number of Hz"]),
    ("unknown set", denoise(settings="speach"), voxclean.UnknownNameError, KeyError, ["'speach'", "speech-strong", "defaults"]),
    ("unknown control", denoise(gain_ot_db=1.0), voxclean.UnknownNameError, KeyError, ["'gain_ot_db'", "gain_out_db", "voxclean.controls()"]),
    ("ambiguous control", denoise(**{"gain funct": 1.0}), voxclean.UnknownNameError, KeyError, ["ambiguous", "Gain Funct Low Threshold [dB]", "Gain Funct Time Smooth"]),
    ("out of range", denoise(gain_out_db=99), voxclean.InvalidValueError, ValueError, ["Gain Out [dB]", "out of range", "from -48 to 48"]),
    ("beyond the panel", denoise(bias_comp_factor=60), voxclean.InvalidValueError, ValueError, ["from 1 to 50"]),
    ("frequency at the rate", denoise(hp_freq=9000), voxclean.InvalidValueError, ValueError, ["hp_freq", "from 1 to 7999"]),
    ("not finite", denoise(gain_out_db=math.nan), voxclean.InvalidValueError, ValueError, ["finite"]),
    ("not an integer", denoise(psd_est_history_len=2.5), voxclean.InvalidValueError, ValueError, ["integer"]),
    ("no such entry", denoise(speech_model="Gauss"), voxclean.InvalidValueError, ValueError, ["MAP Model (Rayleigh)", "(4)"]),
    ("disabled", denoise(super_gaussian_exp_value_n=0.3), voxclean.InvalidValueError, ValueError, ["disabled", "Super-Gaussian (user set)"]),
    ("channels follow", denoise(num_channel=4), voxclean.InvalidValueError, ValueError, ["cannot be set", "channels"]),
    ("Denoiser channels", lambda: voxclean.Denoiser(RATE, 65), voxclean.AudioError, ValueError, ["65 channels", "1 to 64"]),
    ("Denoiser axis", lambda: voxclean.Denoiser(RATE, 2, channel_axis=2), voxclean.AudioError, ValueError, ["0, 1, -1 or -2"]),
]

# (case, what is done to a running Denoiser of 2 channels, exception, built-in, words)
STREAM_CALLS = [
    ("transposed chunk", chunk_of(np.zeros((2, 500))), voxclean.AudioError, ValueError, ["transposed", "chunk.T", "channel_axis=0"]),
    ("mono chunk", chunk_of(np.zeros(500)), voxclean.AudioError, ValueError, ["1-D chunk is mono", "2 channels"]),
    ("other channel count", chunk_of(np.zeros((500, 3))), voxclean.AudioError, ValueError, ["3 channels", "takes 2"]),
    ("integer chunk", chunk_of(np.zeros((500, 2), np.int32)), voxclean.AudioError, ValueError, ["/ 2147483648"]),
    ("unknown name", setting("Gain Outt", 1.0), voxclean.UnknownNameError, KeyError, ["'Gain Outt'"]),
    ("out of range", setting("Gain Funct Low Threshold [dB]", 5), voxclean.InvalidValueError, ValueError, ["from -200 to 0"]),
    ("frame size mid-stream", mid_stream("internal_framesize_pot2", 256), voxclean.StreamStateError, RuntimeError, ["rebuilds the engine", "flush() or reset()"]),
    ("order mid-stream", mid_stream("hp_order", 2), voxclean.StreamStateError, RuntimeError, ["hp_order", "rebuilds"]),
    ("reset mid-stream", mid_stream("Algorithm Reset", True), voxclean.StreamStateError, RuntimeError, ["between streams"]),
    ("set mid-stream", lambda d: (d.process(AUDIO[:10]), d.apply_settings("speech-strong")), voxclean.StreamStateError, RuntimeError, ["between streams"]),
]


@pytest.mark.parametrize("case,call,error,builtin,words", CALLS, ids=[c[0] for c in CALLS])
def test_bad_input_is_refused_clearly(case, call, error, builtin, words):
    with pytest.raises(error) as caught:
        call()
    assert isinstance(caught.value, builtin) and isinstance(caught.value, voxclean.VoxCleanError)
    for word in words:
        assert word in str(caught.value), str(caught.value)


@pytest.mark.parametrize("case,call,error,builtin,words", STREAM_CALLS, ids=[c[0] for c in STREAM_CALLS])
def test_bad_input_to_a_stream_changes_nothing(case, call, error, builtin, words):
    denoiser, reference = voxclean.Denoiser(RATE, 2), voxclean.Denoiser(RATE, 2)
    with pytest.raises(error) as caught:
        call(denoiser)
    assert isinstance(caught.value, builtin)
    for word in words:
        assert word in str(caught.value), str(caught.value)
    # The stream goes on as one that never saw the mistake (after what it was fed before it).
    fed = denoiser.position
    if fed:
        reference.process(AUDIO[:fed])
    assert denoiser.values() == reference.values()
    np.testing.assert_array_equal(denoiser.process(AUDIO[fed:]), reference.process(AUDIO[fed:]))


def test_samples_that_are_not_finite_count_as_silence():
    spoiled, zeroed = AUDIO.copy(), AUDIO.copy()
    spoiled[[10, 2000, 5000], [0, 1, 0]] = [np.nan, np.inf, -np.inf]
    zeroed[[10, 2000, 5000], [0, 1, 0]] = 0.0
    with pytest.warns(voxclean.VoxCleanWarning, match="3 input samples were NaN or infinite"):
        out = voxclean.denoise(spoiled, RATE)
    assert np.all(np.isfinite(out))
    np.testing.assert_array_equal(out, voxclean.denoise(zeroed, RATE))


def test_a_value_taken_otherwise_warns():
    with pytest.warns(voxclean.VoxCleanWarning, match=r"1000 was taken by the effect as 1024: .*power of two"):
        denoiser = voxclean.Denoiser(RATE, 2, internal_framesize_pot2=1000)
    assert denoiser.frame_size == 1024


def test_changes_a_stream_takes_at_once_raise_nothing():
    denoiser = voxclean.Denoiser(RATE, 2)
    denoiser.process(AUDIO[:300])
    denoiser["hp_gain"] = 3.0  # a shelf's gain, not its order
    denoiser["internal_framesize_pot2"] = denoiser.frame_size  # no change
    assert denoiser["HP Freq / Gain / Order"][1] == 3.0
