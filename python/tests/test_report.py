"""python -m voxclean.report draws its picture into a PNG, with figures that say what the effect
did: its noise estimate at the noise's level, the pauses reduced."""

import numpy as np
import pytest
import soundfile

from voxclean import OutputExistsError, report
from conftest import speech_like


def test_it_writes_a_png_and_refuses_an_existing_one(tmp_path, capsys):
    source, png = tmp_path / "noisy.wav", tmp_path / "noisy.png"
    soundfile.write(source, speech_like(16000, 2, seconds=3.0), 16000, subtype="PCM_16")
    assert report.main([str(source), str(png)]) == 0
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert "dB of noise removed in the pauses" in capsys.readouterr().out
    assert report.main([str(source), str(png)]) == 2
    assert "exists" in capsys.readouterr().err
    assert report.main([str(source), str(png), "--overwrite", "--set", "gain_out_db=0", "--channel", "1"]) == 0
    assert sorted(p.name for p in tmp_path.iterdir()) == ["noisy.png", "noisy.wav"]


def test_the_figures_follow_the_noise():
    audio = speech_like(16000, 2, seconds=3.0)
    m = report.measure(audio, 16000)
    # The noise is white at a mean square of 4e-4 (-34 dBFS): the estimate, once settled, is
    # there within the set's bias (1.3, 1.1 dB), and the pauses lose well over 10 dB.
    assert abs(np.median(m.noise_level_db[len(m.times) // 2:]) - 10 * np.log10(4e-4)) < 3
    assert m.removed_in_pauses_db > 10 and 0.1 < m.pause_fraction < 0.9
    assert len(m.frequencies) == len(m.input_noise_db) == len(m.estimate_db) == m.frame_size + 1
