"""A small corpus for the batch tests: a dozen short recordings in two days' folders, in the
formats a corpus holds (WAV of 16 bits and u-law, FLAC, AIFF, Ogg Vorbis; mono and stereo; 16 and
44.1 kHz), with a transcript and a hidden file beside them; the outputs that a batch must give
(the Ogg file becomes a WAV); the same outputs made one by one with denoise_file; and the batch's
command line."""

import hashlib
import os
import subprocess
import sys
from pathlib import Path
from typing import Dict

import soundfile

import voxclean
from conftest import speech_like

# input (relative) -> (output (relative), container, subtype, rate, channels)
RECORDINGS = {
    "day1/take0.wav": ("day1/take0.wav", "WAV", "PCM_16", 16000, 2),
    "day1/take1.wav": ("day1/take1.wav", "WAV", "PCM_16", 16000, 2),
    "day1/take2.wav": ("day1/take2.wav", "WAV", "PCM_16", 16000, 2),
    "day1/take3.wav": ("day1/take3.wav", "WAV", "PCM_16", 16000, 4),
    "day1/take4.flac": ("day1/take4.flac", "FLAC", "PCM_24", 16000, 2),
    "day2/mono0.wav": ("day2/mono0.wav", "WAV", "PCM_16", 16000, 1),
    "day2/mono1.wav": ("day2/mono1.wav", "WAV", "PCM_16", 16000, 1),
    "day2/phone.wav": ("day2/phone.wav", "WAV", "ULAW", 16000, 1),
    "day2/talk.ogg": ("day2/talk.wav", "OGG", "VORBIS", 16000, 2),
    "day2/deep/take.aiff": ("day2/deep/take.aiff", "AIFF", "PCM_16", 16000, 2),
    "day2/deep/hall.wav": ("day2/deep/hall.wav", "WAV", "PCM_16", 44100, 2),
    "day2/deep/hall.flac": ("day2/deep/hall.flac", "FLAC", "PCM_16", 44100, 1),
}
# The form of the outputs whose container is not kept (--out-format wav).
CONVERTED = ("WAV", "FLOAT")


def make_corpus(root: Path) -> Path:
    corpus = root / "corpus"
    for seed, (name, (_, container, subtype, rate, channels)) in enumerate(sorted(RECORDINGS.items())):
        path = corpus / name
        path.parent.mkdir(parents=True, exist_ok=True)
        audio = speech_like(rate, channels, seconds=1.0, seed=seed + 1)
        soundfile.write(path, audio if channels > 1 else audio[:, 0], rate, subtype=subtype,
                        format=container)
    (corpus / "day1" / "transcript.txt").write_text("hello\n")
    (corpus / "day1" / ".hidden.wav").write_bytes(b"not taken")
    return corpus


def serial_outputs(corpus: Path, folder: Path) -> Path:
    """The outputs made one by one in this process, where the batch would put them."""
    for name, (output, *_rest) in RECORDINGS.items():
        target = folder / output
        target.parent.mkdir(parents=True, exist_ok=True)
        form = CONVERTED if output.rsplit(".", 1)[1] != name.rsplit(".", 1)[1] else (None, None)
        voxclean.denoise_file(corpus / name, target, "speech", format=form[0], subtype=form[1])
    return folder


def tree(folder: Path) -> Dict[str, bytes]:
    """Every file below folder, hidden ones too, by relative name, with its bytes."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def digests(folder: Path) -> Dict[str, tuple]:
    """Every file's digest and modification time: to prove that nothing was written."""
    return {name: (hashlib.sha256(data).hexdigest(), os.stat(folder / name).st_mtime_ns)
            for name, data in tree(folder).items()}


def batch_command(*args: str) -> list:
    return [sys.executable, "-m", "voxclean.batch", *args]


def run_batch(*args: str, cwd: Path, timeout: float = 180) -> subprocess.CompletedProcess:
    return subprocess.run(batch_command(*args), cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)
