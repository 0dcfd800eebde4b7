"""denoise_file() keeps the input's format and writes xarphost's sample words, atomically, never
over an existing file unless told, never over its input; it runs in a worker process."""

import builtins
import errno
import importlib
import math
import multiprocessing
import os
import pickle

import numpy as np
import pytest
import soundfile

import voxclean
from conftest import speech_like

RATE = 16000

# (container, subtype, how the words are compared)
FORMATS = [
    ("WAV", "PCM_16", "int16"),
    ("WAV", "PCM_24", "int32"),
    ("WAV", "PCM_U8", "int16"),
    ("WAV", "ULAW", "int16"),
    ("WAV", "ALAW", "int16"),
    ("FLAC", "PCM_16", "int16"),
    ("FLAC", "PCM_24", "int32"),
]


@pytest.mark.parametrize("container,subtype,words", FORMATS, ids=[f"{c}-{s}" for c, s, _ in FORMATS])
def test_the_output_keeps_the_format_and_holds_xarphosts_words(tmp_path, run_xarphost, container, subtype, words):
    source = tmp_path / f"in.{container.lower()}"
    soundfile.write(source, speech_like(RATE, 2), RATE, subtype=subtype, format=container)
    target = tmp_path / f"out.{container.lower()}"
    report = voxclean.denoise_file(source, target, "speech")
    assert (report.format, report.subtype, report.channels, report.sample_rate) == (container, subtype, 2, RATE)
    info = soundfile.info(target)
    assert (info.format, info.subtype, info.channels) == (container, subtype, 2)
    expected = run_xarphost(source, "--settings", "speech", output_name=target.name.replace("out", "x"))
    ours, _ = soundfile.read(target, dtype=words)
    theirs, _ = soundfile.read(expected, dtype=words)
    np.testing.assert_array_equal(ours, theirs)


def test_32_bit_files_agree_with_xarphost_to_its_scaling(tmp_path, run_xarphost):
    """xarphost hands 32-bit files to the effect at the Korvan host's 32-bit scale (2147483392),
    which is no power of two: the last bits of its output may differ from the samples at full
    scale 1 that voxclean takes. The formats are kept all the same."""
    for subtype in ("PCM_32", "FLOAT"):
        source = tmp_path / f"in-{subtype}.wav"
        soundfile.write(source, speech_like(RATE, 2), RATE, subtype=subtype)
        target = tmp_path / f"out-{subtype}.wav"
        voxclean.denoise_file(source, target)
        assert soundfile.info(target).subtype == subtype
        ours, _ = soundfile.read(target)
        theirs, _ = soundfile.read(run_xarphost(source, "--settings", "speech", output_name=f"x-{subtype}.wav"))
        assert np.max(np.abs(ours - theirs)) < 1e-6


def test_mono_stays_mono_and_the_run_is_reported(tmp_path):
    source, target = tmp_path / "mono.wav", tmp_path / "clean.wav"
    soundfile.write(source, speech_like(RATE, 1)[:, 0], RATE, subtype="PCM_16")
    report = voxclean.denoise_file(str(source), str(target), gain_out_db=0.0)
    assert soundfile.info(target).channels == 1 and report.frames == soundfile.info(source).frames
    assert pickle.loads(pickle.dumps(report)) == report


def test_an_existing_output_is_replaced_only_when_told_and_never_the_input(tmp_path):
    source, target = tmp_path / "in.wav", tmp_path / "out.wav"
    soundfile.write(source, speech_like(RATE, 2), RATE, subtype="PCM_16")
    target.write_bytes(b"keep me")
    with pytest.raises(voxclean.OutputExistsError, match="overwrite=True") as caught:
        voxclean.denoise_file(source, target)
    assert isinstance(caught.value, FileExistsError) and target.read_bytes() == b"keep me"
    voxclean.denoise_file(source, target, overwrite=True)
    assert soundfile.info(target).frames == soundfile.info(source).frames
    link = tmp_path / "link.wav"
    os.symlink(source, link)
    before = source.read_bytes()
    with pytest.raises(voxclean.OutputExistsError, match="is the input"):
        voxclean.denoise_file(source, link, overwrite=True)
    assert source.read_bytes() == before


def test_a_failed_run_leaves_nothing(tmp_path):
    source, target = tmp_path / "in.wav", tmp_path / "out.wav"
    soundfile.write(source, speech_like(RATE, 2), RATE, subtype="PCM_16")
    with pytest.raises(voxclean.InvalidValueError):
        voxclean.denoise_file(source, target, gain_out_db=100)
    with pytest.raises(RuntimeError):  # soundfile's error for a file it cannot read
        voxclean.denoise_file(tmp_path / "missing.wav", target)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.wav"]


class _FullDiskOnce:
    """A temporary that meets a full disk once, in a write, a short write or a seek (where a
    buffered file's flush meets it), and has room again after it, as when another file's
    temporary is removed meanwhile."""

    def __init__(self, stream, where):
        self._stream, self._where, self._met = stream, where, False

    def _full(self):
        self._met = True
        raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))

    def write(self, data):
        if self._where == "short write" and not self._met and len(data) > 1000:
            self._where = "write"  # half now, then the disk is full
            return self._stream.write(bytes(data)[: len(data) // 2])
        if self._where == "write" and not self._met and len(data) > 1000:
            self._full()
        return self._stream.write(data)

    def seek(self, offset, whence=os.SEEK_SET):
        if self._where == "seek" and not self._met and self._stream.tell() > 1000:
            self._full()
        return self._stream.seek(offset, whence)

    def __getattr__(self, name):
        return getattr(self._stream, name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._stream.close()


@pytest.mark.parametrize("where", ["write", "short write", "seek"])
def test_a_full_disk_met_anywhere_fails_the_file_and_leaves_nothing(tmp_path, monkeypatch, where):
    source, target = tmp_path / "in.wav", tmp_path / "out.wav"
    soundfile.write(source, speech_like(RATE, 2), RATE, subtype="PCM_16")
    files = importlib.import_module("voxclean._files")
    monkeypatch.setattr(files, "open", lambda path, mode, **kw: _FullDiskOnce(builtins.open(path, mode, **kw), where),
                        raising=False)
    with pytest.raises(OSError, match="cannot write '.*out.wav': No space left on device"):
        voxclean.denoise_file(source, target)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.wav"]


def test_it_runs_in_a_worker_process(tmp_path):
    source = tmp_path / "in.wav"
    soundfile.write(source, speech_like(RATE, 2), RATE, subtype="PCM_16")
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        report = pool.apply(voxclean.denoise_file, (str(source), str(tmp_path / "out.wav"), "speech"))
        cleaned = pool.apply(voxclean.denoise, (speech_like(RATE, 2), RATE))
    assert report.frames == soundfile.info(source).frames
    np.testing.assert_array_equal(cleaned, voxclean.denoise(speech_like(RATE, 2), RATE))


def test_another_output_format_holds_the_same_words_and_float_files_carry_no_time(tmp_path):
    source = tmp_path / "in.wav"
    soundfile.write(source, speech_like(RATE, 2), RATE, subtype="PCM_16")
    same = voxclean.denoise_file(source, tmp_path / "same.wav")
    flac = voxclean.denoise_file(source, tmp_path / "out.flac", format="FLAC")
    wide = voxclean.denoise_file(source, tmp_path / "wide.flac", format="flac", subtype="PCM_24")
    assert (flac.output_format, flac.output_subtype, flac.format, flac.subtype) == ("FLAC", "PCM_16", "WAV", "PCM_16")
    assert soundfile.info(tmp_path / "wide.flac").subtype == "PCM_24" == wide.output_subtype
    words = [soundfile.read(tmp_path / name, dtype="int16")[0] for name in ("same.wav", "out.flac")]
    np.testing.assert_array_equal(*words)
    for level, name in ((same.input_level_db, "in.wav"), (same.output_level_db, "same.wav")):
        samples, _ = soundfile.read(tmp_path / name)
        assert level == pytest.approx(10 * np.log10(np.mean(samples ** 2)), abs=0.01)
    floats = voxclean.denoise_file(source, tmp_path / "float.wav", subtype="FLOAT")
    assert floats.output_subtype == "FLOAT" and b"PEAK" not in (tmp_path / "float.wav").read_bytes()[:512]
    with pytest.raises(voxclean.InvalidValueError, match="cannot write VORBIS samples in a WAV file"):
        voxclean.denoise_file(source, tmp_path / "no.wav", subtype="VORBIS")
    silence = tmp_path / "silence.wav"
    soundfile.write(silence, np.zeros((RATE, 2)), RATE, subtype="PCM_16")
    quiet = voxclean.denoise_file(silence, tmp_path / "quiet.wav")
    assert quiet.input_level_db == quiet.output_level_db == -math.inf
