"""The batch on a real Dask cluster on 127.0.0.1: a dask-scheduler and three dask-workers started
here (on ports they choose, found through the scheduler file) and stopped by their process ids.

Two workers are killed with SIGKILL while they hold a task, at the two moments that matter: the
workers' environment makes the first task that reaches its commit wait there, its temporary
complete, and the first task that has committed its output wait before it returns, until the
test has killed their workers. Dask runs both tasks again on the third worker. Every output is
then there exactly once, byte for byte the one-by-one run's; the output that the killed task
committed is the same file still (its next attempt kept it); the other killed task's temporary
is removed; and a rerun does nothing."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

import distributed
import pytest

from voxclean.batch._work import HOLD_VARIABLE
from batch_corpus import RECORDINGS, batch_command, digests, make_corpus, run_batch, serial_outputs, tree

# Bounds on waiting for a process that should have answered long before: a hung cluster fails
# the test instead of stopping the test command. No outcome depends on them.
STARTUP_SECONDS = 120
RUN_SECONDS = 300


def _dask_command(name):
    path = shutil.which(name)
    if path is None:
        pytest.fail(f"{name} is missing: the test command installs python3-distributed")
    # Debian's script, run by the venv's Python, so that the workers import the voxclean under test.
    return [sys.executable, path]


class Cluster:
    """A scheduler and its workers, each a process of this test; stopped by their ids only."""

    def __init__(self, folder, environments):
        """environments: one dict of environment variables for each worker."""
        self.folder = folder
        self.scheduler_file = folder / "scheduler.json"
        self.processes = []
        self.workers = []
        self._start(_dask_command("dask-scheduler") + [
            "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
            "--dashboard-address", "127.0.0.1:0", "--scheduler-file", str(self.scheduler_file),
            "--idle-timeout", "900s"], "scheduler")
        self._wait(lambda: self.scheduler_file.exists(), "the scheduler file")
        for n, environment in enumerate(environments):
            self.workers.append(self._start(_dask_command("dask-worker") + [
                "--scheduler-file", str(self.scheduler_file), "--host", "127.0.0.1",
                "--nthreads", "1", "--no-nanny", "--no-dashboard", "--dashboard-address",
                "127.0.0.1:0", "--local-directory", str(folder / f"worker-{n}"),
                "--death-timeout", "60", "--name", f"worker-{n}"], f"worker-{n}", environment))
        with distributed.Client(scheduler_file=str(self.scheduler_file), timeout=STARTUP_SECONDS) as client:
            client.wait_for_workers(len(environments), timeout=STARTUP_SECONDS)

    def _start(self, command, name, environment=None):
        log = open(self.folder / f"{name}.log", "w")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   env={**os.environ, **(environment or {})})
        log.close()
        self.processes.append(process)
        return process

    def _wait(self, ready, what):
        deadline = time.monotonic() + STARTUP_SECONDS
        while not ready():
            for process in self.processes:
                if process.poll() is not None:
                    pytest.fail(f"a process of the cluster ended while waiting for {what}: "
                                + (self.folder / "scheduler.log").read_text()[-2000:])
            if time.monotonic() > deadline:
                pytest.fail(f"no {what} after {STARTUP_SECONDS} s")
            time.sleep(0.05)

    def kill(self, pid):
        process = next(p for p in self.workers if p.pid == pid)
        os.kill(process.pid, signal.SIGKILL)
        process.wait()

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


@pytest.fixture
def held_cluster(tmp_path):
    hold = tmp_path / "hold"
    hold.mkdir()
    (tmp_path / "cluster").mkdir()
    cluster = Cluster(tmp_path / "cluster", [{HOLD_VARIABLE: str(hold)}] * 3)
    try:
        yield cluster, hold
    finally:
        cluster.stop()


def _wait_for_holds(hold, batch):
    """{stage: {"pid": the worker's, "path": the temporary or the output}} once both tasks hold."""
    stages = ("commit", "return")
    deadline = time.monotonic() + RUN_SECONDS
    while not all((hold / f"held-{stage}").exists() for stage in stages):
        if batch.poll() is not None:
            pytest.fail("the batch ended before two tasks held: " + batch.communicate()[1])
        if time.monotonic() > deadline:
            pytest.fail(f"no two tasks held within {RUN_SECONDS} s")
        time.sleep(0.02)
    return {stage: json.loads((hold / f"held-{stage}").read_text()) for stage in stages}


def test_workers_killed_while_they_hold_tasks_lose_nothing_and_duplicate_nothing(tmp_path, held_cluster):
    cluster, hold = held_cluster
    corpus = make_corpus(tmp_path)
    inputs = digests(corpus)
    reference = serial_outputs(corpus, tmp_path / "serial")
    address = ["--scheduler-file", str(cluster.scheduler_file)]
    batch = subprocess.Popen(batch_command("corpus", "--out-dir", "clean", *address, "--json", "run.json"),
                             cwd=tmp_path, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        held = _wait_for_holds(hold, batch)
        temporary, committed = held["commit"]["path"], held["return"]["path"]
        assert os.path.exists(temporary) and os.path.exists(committed)
        committed_file = os.stat(committed).st_ino
        for stage in held.values():
            cluster.kill(stage["pid"])
        _, messages = batch.communicate(timeout=RUN_SECONDS)
    finally:
        if batch.poll() is None:
            batch.kill()
            batch.wait()
    assert batch.returncode == 0, messages
    assert "11 done, 0 failed, 1 skipped" in messages
    summary = json.loads((tmp_path / "run.json").read_text())
    again_run = [r for r in summary["files"] if r["status"] != "done"]
    assert summary["ok"] and [os.path.abspath(tmp_path / r["output"]) for r in again_run] == [committed]
    assert "was written meanwhile (by an earlier attempt of its task" in again_run[0]["reason"]

    assert tree(tmp_path / "clean") == tree(reference)  # each once, nothing else, not a temporary
    assert os.stat(committed).st_ino == committed_file
    assert not os.path.exists(temporary)
    assert "removed 1 temporary file(s) that ended runs left" in messages

    before = digests(tmp_path / "clean")
    again = run_batch("corpus", "--out-dir", "clean", *address, cwd=tmp_path, timeout=RUN_SECONDS)
    assert again.returncode == 0, again.stderr
    assert "0 done, 0 failed, 12 skipped" in again.stderr
    assert digests(tmp_path / "clean") == before and digests(corpus) == inputs
    assert {output for output, *_ in RECORDINGS.values()} == set(tree(tmp_path / "clean"))


def test_a_worker_without_this_voxclean_stops_the_batch_before_anything_is_written(tmp_path):
    """A worker started with another Python than the batch's: here a voxclean of another
    version comes first on its path."""
    other = tmp_path / "other" / "voxclean"
    other.mkdir(parents=True)
    (other / "__init__.py").write_text('__version__ = "0.0.1"\n')
    (tmp_path / "cluster").mkdir()
    corpus = make_corpus(tmp_path)
    cluster = Cluster(tmp_path / "cluster", [{}, {"PYTHONPATH": str(other.parent)}])
    try:
        run = run_batch(str(corpus), "--out-dir", "clean", "--scheduler-file", str(cluster.scheduler_file),
                        cwd=tmp_path, timeout=RUN_SECONDS)
    finally:
        cluster.stop()
    assert run.returncode == 2, run.stderr
    assert "workers unfit for this batch" in run.stderr
    assert "cannot run voxclean (" in run.stderr and "No module named 'voxclean.batch'" in run.stderr
    assert not (tmp_path / "clean").exists()
