"""python -m voxclean.batch on workers of this machine: a tree mirrored in its formats, each output
the file helper's own, and a rerun that does nothing; a failure of one file among good ones; a
full output disk; the temporaries of ended runs removed and no others; the mistakes that stop a
batch before anything is written, a scheduler that is not there among them."""

import json
import os
import signal
import socket
import subprocess
import time

import numpy as np
import pytest
import soundfile

import voxclean
from voxclean import _temporaries
from voxclean._settings import lead_in_seconds
from voxclean.batch import denoise_batch
from voxclean.batch.__main__ import main
from voxclean.batch._work import HOLD_VARIABLE
from batch_corpus import RECORDINGS, batch_command, digests, make_corpus, run_batch, serial_outputs, tree


@pytest.fixture
def corpus(tmp_path):
    return make_corpus(tmp_path)


def test_a_tree_is_mirrored_in_its_formats_and_a_rerun_does_nothing(tmp_path, corpus):
    inputs = digests(corpus)
    done = run_batch("corpus", "--out-dir", "clean", "--local", "2", "--out-format", "flac",
                     "--json", "summary.json", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert "12 done, 0 failed, 0 skipped" in done.stderr
    assert "1 file(s) that are not audio by their names left alone (.txt)" in done.stderr
    expected = {output.replace("talk.wav", "talk.flac") for output, *_ in RECORDINGS.values()}
    assert set(tree(tmp_path / "clean")) == expected
    for name, (output, container, subtype, rate, channels) in RECORDINGS.items():
        output = output.replace("talk.wav", "talk.flac")
        info = soundfile.info(tmp_path / "clean" / output)
        kept = (container, subtype) if container != "OGG" else ("FLAC", "PCM_24")
        assert (info.format, info.subtype, info.samplerate, info.channels) == (*kept, rate, channels)
    reference = tmp_path / "one-by-one"
    reference.mkdir()
    reference_file = reference / "take0.wav"
    voxclean.denoise_file(corpus / "day1/take0.wav", reference_file)
    assert (tmp_path / "clean/day1/take0.wav").read_bytes() == reference_file.read_bytes()

    summary = json.loads((tmp_path / "summary.json").read_text())
    assert summary["ok"] and summary["totals"]["done"] == 12
    record = next(r for r in summary["files"] if r["input"] == "corpus/day2/mono0.wav")
    assert record["output"] == "clean/day2/mono0.wav" and record["status"] == "done"
    assert (record["channels"], record["sampleRate"], record["durationSeconds"]) == (1, 16000, 1.0)
    assert record["settings"] == "speech" and record["controls"] == {}
    assert record["levelChangeDb"] == pytest.approx(record["outputLevelDb"] - record["inputLevelDb"])
    for level, name in ((record["inputLevelDb"], corpus / "day2/mono0.wav"),
                        (record["outputLevelDb"], tmp_path / "clean/day2/mono0.wav")):
        samples, _ = soundfile.read(name)
        assert level == pytest.approx(10 * np.log10(np.mean(samples ** 2)), abs=0.01)

    before = digests(tmp_path / "clean")
    again = run_batch("corpus", "--out-dir", "clean", "--local", "1", "--out-format", "flac",
                      cwd=tmp_path)
    assert again.returncode == 0, again.stderr
    assert "0 done, 0 failed, 12 skipped" in again.stderr
    assert digests(tmp_path / "clean") == before
    assert digests(corpus) == inputs


def test_a_file_that_fails_is_reported_and_the_others_are_done(tmp_path, corpus):
    (corpus / "day1" / "broken.wav").write_bytes(b"RIFF\x00\x00\x00\x00WAVEjunk" * 40)
    (corpus / "day2" / "interview.m4a").write_bytes(b"\x00\x00\x00\x18ftypM4A " * 8)
    inputs = digests(corpus)
    run = run_batch("corpus", "--out-dir", "clean", "--local", "2", "--json", "summary.json",
                    cwd=tmp_path)
    assert run.returncode == 1, run.stderr
    assert "12 done, 2 failed, 0 skipped" in run.stderr
    assert "corpus/day1/broken.wav: Error opening" in run.stderr
    summary = json.loads((tmp_path / "summary.json").read_text())
    failed = {r["input"]: r for r in summary["files"] if r["status"] == "failed"}
    assert set(failed) == {"corpus/day1/broken.wav", "corpus/day2/interview.m4a"}
    assert all(r["error"] and not r["ok"] for r in failed.values()) and not summary["ok"]
    assert set(tree(tmp_path / "clean")) == {output for output, *_ in RECORDINGS.values()}
    assert digests(corpus) == inputs
    again = run_batch("corpus", "--out-dir", "clean", "--local", "1", "-q", cwd=tmp_path)
    assert again.returncode == 1 and "12 skipped" not in again.stderr
    assert again.stderr.count("voxclean.batch: ") == 2  # the two failures, nothing else


def test_a_stopped_batch_keeps_what_is_done_and_the_same_command_does_the_rest(tmp_path, corpus):
    """SIGTERM while two tasks hold (one at its commit, one after it, as in the cluster test): the
    batch ends at once with 143, the files not done recorded as stopped; run again, it removes
    the stopped worker's temporary and does the rest."""
    hold = tmp_path / "hold"
    hold.mkdir()
    batch = subprocess.Popen(batch_command("corpus", "--out-dir", "clean", "--local", "2", "--json", "stop.json"),
                             cwd=tmp_path, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True,
                             env={**os.environ, HOLD_VARIABLE: str(hold)})
    try:
        deadline = time.monotonic() + 120  # a bound on a hung batch only
        while not ((hold / "held-commit").exists() and (hold / "held-return").exists()):
            assert batch.poll() is None and time.monotonic() < deadline, batch.communicate()[1:]
            time.sleep(0.02)
        batch.send_signal(signal.SIGTERM)
        _, messages = batch.communicate(timeout=120)
    finally:
        if batch.poll() is None:
            batch.kill()
            batch.wait()
    assert batch.returncode == 143, messages
    summary = json.loads((tmp_path / "stop.json").read_text())
    stopped = summary["totals"]["stopped"]
    assert stopped >= 2 and not summary["ok"] and summary["totals"]["done"] == 12 - stopped
    assert f"stopped with {stopped} file(s) not done" in messages
    temporary = json.loads((hold / "held-commit").read_text())["path"]
    rest = run_batch("corpus", "--out-dir", "clean", "--local", "2", cwd=tmp_path)
    assert rest.returncode == 0, rest.stderr
    assert "removed 1 temporary file(s)" in rest.stderr and not os.path.exists(temporary)
    assert tree(tmp_path / "clean") == tree(serial_outputs(corpus, tmp_path / "serial"))


def test_the_lead_in_is_the_sets_unless_another_is_given(tmp_path, corpus):
    take = corpus / "day1" / "take0.wav"
    for lead_in, folder in ((None, "set's"), (0, "none")):
        report = denoise_batch([str(take)], str(tmp_path / folder), lead_in=lead_in, local=1)
        expected = tmp_path / f"{folder}.wav"
        voxclean.denoise_file(take, expected, **({} if lead_in is None else {"lead_in": lead_in}))
        assert (tmp_path / folder / "take0.wav").read_bytes() == expected.read_bytes()
        record = report.records[0]
        assert record["leadInSeconds"] == (lead_in_seconds("speech") if lead_in is None else 0)
        assert record["controls"] == {}
    assert (tmp_path / "set's.wav").read_bytes() != (tmp_path / "none.wav").read_bytes()


def _mount_tmpfs(folder, size):
    folder.mkdir()
    if os.geteuid() != 0:
        pytest.skip("the full-disk case mounts a small tmpfs, which needs root")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip(f"the full-disk case cannot mount a tmpfs here: {mounted.stderr.strip()}")


def test_a_full_disk_fails_the_files_that_do_not_fit_and_loses_nothing(tmp_path, corpus):
    out = tmp_path / "small"
    _mount_tmpfs(out, "400k")
    try:
        full = run_batch("corpus", "--out-dir", "small", "--local", "2", "--json", "full.json",
                         cwd=tmp_path)
        summary = json.loads((tmp_path / "full.json").read_text())
        failed = [r for r in summary["files"] if r["status"] == "failed"]
        assert full.returncode == 1 and failed and summary["totals"]["done"] > 0, full.stderr
        assert all("No space left on device" in r["error"] and "cannot write" in r["error"]
                   for r in failed)
        written = tree(out)
        assert not [name for name in written if os.path.basename(name).startswith(".")]
        reference = serial_outputs(corpus, tmp_path / "serial")
        assert all(data == (reference / name).read_bytes() for name, data in written.items())

        subprocess.run(["mount", "-o", "remount,size=8m", str(out)], check=True)
        rest = run_batch("corpus", "--out-dir", "small", "--local", "2", cwd=tmp_path)
        assert rest.returncode == 0, rest.stderr
        assert f"{len(failed)} done, 0 failed, {12 - len(failed)} skipped" in rest.stderr
        assert tree(out) == tree(reference)
    finally:
        subprocess.run(["umount", str(out)], check=False)


def test_temporaries_of_ended_runs_are_removed_and_no_others(tmp_path, corpus):
    folder = tmp_path / "clean" / "day1"
    folder.mkdir(parents=True)
    host = _temporaries.host_name()
    ended = subprocess.Popen(["true"])
    ended.wait()
    unreaped = subprocess.Popen(["true"])  # ends, and is not waited for until the batch is done
    while not _temporaries.process_ended(unreaped.pid):
        time.sleep(0.01)
    names = {
        "ended": f".take0.wav.partial-{host}-{ended.pid}-0",
        "unreaped": f".take1.wav.partial-{host}-{unreaped.pid}-3",
        "running": f".take2.wav.partial-{host}-{os.getpid()}-0",
        "elsewhere": ".take3.wav.partial-other-machine-12-0",
        "not ours": ".take4.wav.partial-notes",
    }
    for name in names.values():
        (folder / name).write_bytes(b"partial")
    report = denoise_batch([str(corpus)], str(tmp_path / "clean"), local=1)
    unreaped.wait()
    assert report.exit_code == 0 and report.totals["done"] == 12
    assert sorted(report.removed_temporaries) == sorted(str(folder / names[k]) for k in ("ended", "unreaped"))
    assert sorted(report.kept_temporaries) == sorted(str(folder / names[k]) for k in ("running", "elsewhere"))
    left = {p.name for p in folder.iterdir() if p.name.startswith(".")}
    assert left == {names["running"], names["elsewhere"], names["not ours"]}


@pytest.mark.parametrize("name", ["a-b.c", "node-7"])
def test_a_temporarys_name_says_whose_it_is(tmp_path, name):
    parsed = _temporaries.parse_temporary(str(tmp_path), f".take.wav.partial-{name}-4021-17")
    assert (parsed.target, parsed.host, parsed.pid) == (str(tmp_path / "take.wav"), name, 4021)
    for other in ("take.wav.partial-h-1-2", ".take.wav.partial-h-1", ".take.wav.partial-h-x-2",
                  ".partial-h-1-2", ".take.wav"):
        assert _temporaries.parse_temporary(str(tmp_path), other) is None


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# (what, files added to the corpus, arguments, message)
MISTAKES = [
    ("two inputs, one output", {"day1/take0.mp3": b""}, ["corpus"],
     "'corpus/day1/take0.mp3' and 'corpus/day1/take0.wav' would both be written to 'clean/day1/take0.wav'"),
    ("outputs over the inputs", {}, ["corpus", "--out-dir", "corpus"],
     "the output folder 'corpus' is the input folder 'corpus'"),
    ("an output over its input", {}, ["corpus/day1/take0.wav", "--out-dir", "corpus/day1"],
     "would be written over the input"),
    ("the summary over an input", {}, ["corpus", "--json", "corpus/day1/take0.wav"], "JSON summary"),
    ("the summary in no folder", {}, ["corpus", "--json", "nowhere/run.json"], "does not exist"),
    ("an output folder that is a file", {}, ["corpus", "--out-dir", "corpus/day1/transcript.txt"],
     "the output folder 'corpus/day1/transcript.txt' is a file"),
    ("an unknown control", {}, ["corpus", "--set", "loudness=1"], "no control is named 'loudness'"),
    ("a value out of range", {}, ["corpus", "--set", "gain_out_db=99"], "out of range"),
    ("an unknown set", {}, ["corpus", "--settings", "loud"], "unknown settings set 'loud'"),
    ("a lead-in out of range", {}, ["corpus", "--lead-in", "99"], "lead_in takes seconds from 0 to 60"),
    ("no audio", {"notes/todo.txt": b""}, ["corpus/notes"], "no audio files"),
    ("no scheduler", {}, ["corpus", "--scheduler", "tcp://127.0.0.1:{port}"],
     "no Dask scheduler answers at tcp://127.0.0.1:{port}: connection refused"),
]


@pytest.mark.parametrize("files,args,message", [m[1:] for m in MISTAKES], ids=[m[0] for m in MISTAKES])
def test_mistakes_stop_the_batch_before_anything_is_written(tmp_path, corpus, monkeypatch, capsys,
                                                            files, args, message):
    monkeypatch.chdir(tmp_path)
    for name, data in files.items():
        (corpus / name).parent.mkdir(parents=True, exist_ok=True)
        (corpus / name).write_bytes(data)
    port = _free_port()
    args = [a.format(port=port) for a in args]
    if "--out-dir" not in args:
        args += ["--out-dir", "clean"]
    inputs = digests(corpus)
    start = time.monotonic()
    assert main(args) == 2
    assert time.monotonic() - start < 20  # at once, not after Dask's connection retries
    assert message.format(port=port) in capsys.readouterr().err
    assert not (tmp_path / "clean").exists() and digests(corpus) == inputs
