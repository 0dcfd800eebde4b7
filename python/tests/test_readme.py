"""The README's Python examples run as written (its sections "In Python" and on corpora), on a
recording made here."""

import re

import numpy as np
import soundfile

from conftest import ROOT, speech_like


def python_blocks(heading):
    text = (ROOT / "README.md").read_text()
    section = text.split(f"\n## {heading}\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


def test_the_python_examples_run(tmp_path, monkeypatch):
    blocks = python_blocks("In Python")
    batch = python_blocks("Corpora on a cluster: `voxclean.batch`")
    assert len(blocks) >= 2 and batch
    soundfile.write(tmp_path / "noisy.wav", speech_like(16000, 2, seconds=2.0), 16000, subtype="PCM_16")
    monkeypatch.chdir(tmp_path)
    for block in blocks + batch:
        exec(compile(block, "README.md", "exec"), {})
    assert soundfile.info("cleaned.wav").subtype == "FLOAT"
    assert soundfile.info("cleaned-16.wav").subtype == "PCM_16"
    assert soundfile.info("batch-clean/noisy.wav").subtype == "PCM_16"
