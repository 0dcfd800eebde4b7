"""denoise() gives xarphost's samples: `xarphost process --align --format float` of a 16-bit file,
with the same set and control values, and voxclean on the same samples agree bit for bit."""

import numpy as np
import pytest
import soundfile

import voxclean
from conftest import speech_like

# (name, rate, channels, settings, Python controls, xarphost --set arguments)
CASES = [
    ("defaults-48k-2", 48000, 2, "defaults", {}, []),
    ("speech-48k-2", 48000, 2, "speech", {}, []),
    ("speech-strong-48k-2", 48000, 2, "speech-strong", {}, []),
    ("speech-16k-mono", 16000, 1, "speech", {}, []),
    ("defaults-16k-mono", 16000, 1, "defaults", {}, []),
    ("speech-16k-3", 16000, 3, "speech", {}, []),
    ("speech-48k-5", 48000, 5, "speech", {}, []),
    ("speech-strong-16k-8", 16000, 8, "speech-strong", {}, []),
    ("defaults-16k-8", 16000, 8, "defaults", {}, []),
    (
        "speech-set-values-48k-2", 48000, 2, "speech",
        {"gain_out_db": 3.0, "HP Freq / Gain / Order": (120.0, 3.0, 2),
         "gain_funct_freq_smooth": "Bark Scale", "Shelving Position": "Down-Stream"},
        ["Gain Out [dB]=3", "HP Freq / Gain / Order=120,3,2", "Gain Funct Freq Smooth=Bark Scale",
         "Shelving Position=Down-Stream"],
    ),
    (
        "defaults-set-sizes-16k-4", 16000, 4, "defaults",
        {"internal_framesize_pot2": 2048, "psd_est_history_len": 12, "kaiser_win_param": 8.0,
         "speech_model": "Super-Gaussian (user set)", "super_gaussian_linear_val_mu": 1.2,
         "super_gaussian_exp_value_n": 0.3},
        ["Internal FrameSize (pot2)=2048", "PSD Est History Len=12", "Kaiser Win Param=8",
         "Speech Model=Super-Gaussian (user set)", "Super-Gaussian Linear Val (mu)=1.2",
         "Super-Gaussian Exp Value (n)=0.3"],
    ),
]


@pytest.mark.parametrize("name,rate,channels,settings,controls,sets", CASES, ids=[c[0] for c in CASES])
def test_denoise_gives_xarphost_samples(tmp_path, run_xarphost, name, rate, channels, settings,
                                        controls, sets):
    audio = speech_like(rate, channels, seconds=2.0)
    if channels == 1:
        audio = audio[:, 0]
    source = tmp_path / "in.wav"
    soundfile.write(source, audio, rate, subtype="PCM_16")
    args = ["--format", "float"] + (["--settings", settings] if settings != "defaults" else [])
    for setting in sets:
        args += ["--set", setting]
    expected, _ = soundfile.read(run_xarphost(source, *args), dtype="float32")

    cleaned = voxclean.denoise(audio, rate, settings, **controls)
    assert cleaned.shape == audio.shape and cleaned.dtype == np.float64
    np.testing.assert_array_equal(cleaned.astype(np.float32), expected)
    # float32 samples in, float32 out: the same values.
    np.testing.assert_array_equal(voxclean.denoise(audio.astype(np.float32), rate, settings, **controls), expected)


@pytest.mark.parametrize("settings,lead_in", [("speech", None), ("speech-strong", 0.5), ("speech", 0)])
def test_after_digital_silence_denoise_gives_xarphost_samples(tmp_path, run_xarphost, settings, lead_in):
    """After a lead-in the leading silence comes back as it is and the sound follows the lead-in
    (as xarphost does); without one the effect is fed the silence, as a stream is."""
    rate, silence = 48000, 17357  # silence that ends within an internal frame
    audio = np.concatenate([np.zeros((silence, 2)), speech_like(rate, 2, seconds=2.0)])
    source = tmp_path / "in.wav"
    soundfile.write(source, audio, rate, subtype="PCM_16")
    args = ["--format", "float", "--settings", settings]
    if lead_in is not None:
        args += ["--lead-in", str(lead_in)]
    expected, _ = soundfile.read(run_xarphost(source, *args), dtype="float32")

    cleaned = voxclean.denoise(audio, rate, settings, lead_in=lead_in)
    np.testing.assert_array_equal(cleaned.astype(np.float32), expected)
    if lead_in != 0:
        assert not cleaned[:silence].any()
