"""Shared fixtures: xarphost (the native-release build's, or VOXCLEAN_XARPHOST), and recordings
made here: harmonic tones switched on and off like words, over noise, on every channel with its
own delay and noise, at 16-bit resolution so that a PCM_16 file holds them exactly."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest
import soundfile

ROOT = Path(__file__).resolve().parents[2]


def speech_like(rate: int, channels: int, seconds: float = 1.5, seed: int = 1) -> np.ndarray:
    rng = np.random.default_rng(seed)
    n = int(rate * seconds)
    t = np.arange(n) / rate
    words = (np.sin(2 * np.pi * 1.7 * t + 0.5) > 0.1).astype(float)
    pitch = 140 + 30 * np.sin(2 * np.pi * 0.9 * t)
    phase = 2 * np.pi * np.cumsum(pitch) / rate
    voice = sum(np.sin(h * phase) / h for h in range(1, 8)) * words
    x = np.empty((n, channels))
    for c in range(channels):
        x[:, c] = 0.25 * np.roll(voice, 3 * c) * 0.9**c + 0.02 * rng.standard_normal(n)
    return np.round(np.clip(x, -1, 1 - 2**-15) * 32768) / 32768


@pytest.fixture(scope="session")
def xarphost() -> str:
    path = os.environ.get("VOXCLEAN_XARPHOST") or str(ROOT / "build/native-release/bin/xarphost")
    if not os.access(path, os.X_OK):
        pytest.fail(f"xarphost is missing at {path}: build the native-release preset first "
                    "(or set VOXCLEAN_XARPHOST)")
    return path


@pytest.fixture
def run_xarphost(xarphost, tmp_path):
    """xarphost process IN OUT --align [ARGS], returning the output path."""

    def run(input_path, *args, output_name="xarphost.wav"):
        output = tmp_path / output_name
        subprocess.run([xarphost, "process", str(input_path), str(output), "--align", *args],
                       check=True, capture_output=True)
        return output

    return run
