"""The package's face: controls() and settings_sets() describe the effect; controls are read and
set by label, symbol or id; the defaults start from "speech"; every public name is documented
and typed."""

import inspect
import pickle
from pathlib import Path

import numpy as np
import pytest

import voxclean


def test_controls_describe_every_control():
    controls = {c.symbol: c for c in voxclean.controls(48000)}
    gain = controls["gain_out_db"]
    assert (gain.id, gain.label, gain.kind, gain.range, gain.default) == (7, "Gain Out [dB]", "number", (-48.0, 48.0), 6.0)
    model = controls["speech_model"]
    assert model.kind == "list" and ("MAP Model (Rayleigh)", 4) in model.entries
    shelf = controls["hp_freq_gain_order"]
    assert shelf.kind == "triple" and shelf.components == ("hp_freq", "hp_gain", "hp_order")
    assert shelf.component_ranges[0] == (1.0, 23999.0)
    assert controls["internal_framesize_pot2"].default == 1024 and controls["internal_framesize_pot2"].rebuilds
    assert voxclean.controls(16000)[0].kind == "button"
    assert not controls["band_gains_db"].shown and controls["num_channel"].read_only


def test_settings_sets_are_the_named_sets():
    sets = {s.name: s for s in voxclean.settings_sets()}
    assert list(sets) == ["speech", "speech-strong"]
    speech = sets["speech"]
    assert speech.frame_sizes[48000] == 512 and speech.history_seconds == 0.7
    assert ("Speech Model", "MAP Model (Rayleigh)") in speech.values


def test_defaults_start_from_speech_and_defaults_are_the_effects():
    speech, own = voxclean.Denoiser(48000, 2), voxclean.Denoiser(48000, 2, "defaults")
    assert speech.settings == "speech" and speech["Gain Out [dB]"] == 0.9 and speech.frame_size == 512
    assert own["Gain Out [dB]"] == 6.0 and own.frame_size == 1024
    for doc in (voxclean.denoise.__doc__, voxclean.Denoiser.__doc__, voxclean.denoise_file.__doc__):
        assert '"speech"' in doc and '"defaults"' in doc


def test_controls_by_label_symbol_id_and_component():
    d = voxclean.Denoiser(16000, 2)
    d["Gain Out [dB]"] = 2.5
    assert d["gain_out_db"] == d[7] == d["gain out [db]"] == d["Gain Out"] == 2.5
    d["speech_model"] = 2
    assert d["Speech Model"] == "Super-Gaussian (Gamma Approx)"
    d["speech_model"] = "rayleigh"
    assert d[5] == "MAP Model (Rayleigh)"
    d["hp_freq"] = 200
    assert d["HP Freq / Gain / Order"] == (200.0, 0.0, 4) and d["hp_order"] == 4
    d["bypass"] = True
    assert d["bypass"] is True
    d["PSD Est History Len (11 - 34)"] = 30
    assert d["psd_est_history_len"] == 30
    values = d.values()
    assert values["gain_out_db"] == 2.5 and "algorithm_reset" not in values
    again = voxclean.Denoiser(16000, 2, **values)
    assert again.values() == values


def test_apply_settings_over_the_current_values_and_back_to_defaults():
    d = voxclean.Denoiser(48000, 2, "defaults", hp_gain=3.0)
    d.apply_settings("speech")
    assert (d.settings, d["gain_out_db"], d["hp_gain"], d.frame_size) == ("speech", 0.9, 3.0, 512)
    d.apply_settings("defaults")
    assert (d["gain_out_db"], d["hp_gain"], d.frame_size) == (6.0, 0.0, 1024)


def test_noise_estimate_is_the_engines_per_channel():
    rng = np.random.default_rng(3)
    d = voxclean.Denoiser(16000, 3)
    d.process(0.01 * rng.standard_normal((16000, 3)))
    noise = d.noise_estimate()
    assert noise.shape == (3, d.frame_size + 1) and np.all(noise > 0)
    assert d.noise_frequencies[-1] == 8000.0
    # White noise of mean square 1e-4: |X_k|^2 of frames of 2N under a square-root Hann window
    # is about 1e-4 N, times the set's bias factor 1.3.
    assert 0.5 < np.median(noise) / (1e-4 * d.frame_size * 1.3) < 2


def test_errors_pickle_for_worker_processes():
    error = voxclean.UnknownNameError("no control is named 'x'")
    again = pickle.loads(pickle.dumps(error))
    assert type(again) is voxclean.UnknownNameError and str(again) == "no control is named 'x'"


def test_every_public_name_is_documented_and_typed():
    package = Path(voxclean.__file__).parent
    assert (package / "py.typed").is_file() and (package / "_voxclean.pyi").is_file()
    for name in voxclean.__all__:
        item = getattr(voxclean, name)
        assert inspect.getdoc(item), name
        if inspect.isclass(item):
            for member, value in vars(item).items():
                if not member.startswith("_") and callable(value) or isinstance(value, property):
                    assert inspect.getdoc(value), f"{name}.{member}"
