"""denoise_batch(): a batch planned here, its files cleaned in tasks on a Dask cluster, each file
exactly once, and the records gathered into a report."""

from __future__ import annotations

import math
import os
import time
import uuid
import warnings
from collections import defaultdict
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Sequence

import numpy as np

from .. import __version__
from .._denoise import denoise
from .._settings import SPEECH, check_settings
from .._temporaries import Temporary, host_name, remove_stale, temporaries_in
from ._cluster import check_workers, open_cluster, worker_threads
from ._console import Console
from ._errors import BatchError
from ._plan import Plan, plan_batch
from ._records import file_record, skipped_record, stopped_record, totals, write_summary
from ._work import clean_files, remove_stale_temporaries, worker_identity

# At most this many files to a task: a lost worker's task is done again whole, and the status
# line moves as tasks end.
MAX_FILES_PER_TASK = 100
# Tasks for each worker thread, where the batch is large enough: some left to balance files of
# uneven length at the end.
TASKS_PER_THREAD = 8


@dataclass
class BatchReport:
    """What denoise_batch() did.

    Attributes:
        records: one dict per file, in the order planned, as the JSON summary has them.
        totals: the counts and sums of the JSON summary's "totals".
        ok: every file done or skipped.
        exit_code: 0 every file done (a kept output counts as done), 1 some failed, 2 none done,
            130 interrupted.
        removed_temporaries: the temporaries of ended runs that were removed.
        kept_temporaries: those left: of other machines, or of processes that still run.
        interrupted: the run was stopped (KeyboardInterrupt) before every file ended.
    """

    records: List[Dict[str, Any]]
    totals: Dict[str, Any]
    ok: bool
    exit_code: int
    removed_temporaries: List[str] = field(default_factory=list)
    kept_temporaries: List[str] = field(default_factory=list)
    interrupted: bool = False


def _check_controls(settings: str, controls: Dict[str, Any], console: Console) -> None:
    """The settings and controls tried on an effect here, so that a mistake stops the batch
    before any file instead of failing every one."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        denoise(np.zeros((1024, 2)), 48000, settings, channel_axis=1, **controls)
    for warning in {str(w.message) for w in caught}:
        console.note(warning)


def task_size(todo: int, threads: int, asked: Optional[int]) -> int:
    """The files of each task: as asked, or enough for TASKS_PER_THREAD tasks a thread, at most
    MAX_FILES_PER_TASK."""
    if asked is not None:
        if asked < 1:
            raise BatchError(f"files_per_task is at least 1, not {asked}")
        return asked
    return max(1, min(MAX_FILES_PER_TASK, math.ceil(todo / (threads * TASKS_PER_THREAD))))


class _Temporaries:
    """Removes what ended runs left, each temporary by a process of the machine that wrote it:
    here, or through a worker of that machine; another machine's are left."""

    def __init__(self, client: Any, console: Console) -> None:
        self._client = client
        self._console = console
        self.removed: List[str] = []
        self.kept: List[str] = []
        self._unseen: set = set()

    def clear(self, temporaries: Iterable[Temporary]) -> None:
        by_host: Dict[str, List[Temporary]] = defaultdict(list)
        for temporary in temporaries:
            by_host[temporary.host].append(temporary)
        if not by_host:
            return
        identities = self._client.run(worker_identity, on_error="return")
        worker_of = {identity["host"]: address for address, identity in identities.items()
                     if isinstance(identity, dict)}
        removed: List[str] = []
        kept: List[str] = []
        self._unseen = set()
        for host, group in sorted(by_host.items()):
            if host == host_name():
                outcome = remove_stale(group)
            elif host in worker_of:
                address = worker_of[host]
                answer = self._client.run(remove_stale_temporaries, group, workers=[address],
                                          on_error="return").get(address)
                outcome = answer if isinstance(answer, tuple) else ([], [t.path for t in group])
            else:
                outcome = ([], [t.path for t in group])
                self._unseen.add(host)
            removed += outcome[0]
            kept += outcome[1]
        if removed:
            folders = sorted({os.path.dirname(path) for path in removed})
            self._console.note(f"removed {len(removed)} temporary file(s) that ended runs left "
                               f"in {', '.join(repr(f) for f in folders[:3])}"
                               + (f" and {len(folders) - 3} other folder(s)" if len(folders) > 3 else ""))
        self.removed += removed
        self.kept = kept

    def note_kept(self) -> None:
        if self.kept:
            whose = (f" (of {', '.join(sorted(self._unseen))}, no worker of which is in the "
                     "cluster)" if self._unseen else "")
            self._console.note(f"{len(self.kept)} temporary file(s) kept: their writers may still "
                               f"run{whose}")


def _lost_reason(error: BaseException) -> str:
    name = type(error).__name__
    if name == "KilledWorker":
        return ("its worker was lost every time it ran it, and Dask gave up (the workers' logs "
                "say why: a crash, or more memory than a worker may have)")
    if name == "CancelledError":
        return "its task was cancelled (the scheduler was lost, or the run was stopped)"
    return f"its task failed: {name}: {error}"


def _run_tasks(client: Any, plan: Plan, todo: List[int], settings: str, options: Dict[str, Any],
               per_task: int, records: List[Optional[Dict[str, Any]]], console: Console) -> None:
    """Every file of todo in tasks of per_task files, each through denoise_file with the set and
    options (the controls, and lead_in where given); records and console as they end."""
    from distributed import as_completed

    token = uuid.uuid4().hex[:8]
    count = 0

    def submit(group: Sequence[int]) -> Any:
        nonlocal count
        count += 1
        files = [plan.files[i] for i in group]
        jobs = [(f.source, f.target, f.form) for f in files]
        # Larger tasks first: fewer idle workers while the last ones run.
        return client.submit(clean_files, jobs, settings, options, key=f"voxclean-{token}-{count}",
                             priority=sum(f.bytes for f in files), pure=False)

    groups = {submit(todo[i:i + per_task]): todo[i:i + per_task]
              for i in range(0, len(todo), per_task)}
    pending = as_completed(list(groups), loop=client.loop)
    try:
        for future in pending:
            group = groups.pop(future)
            try:
                results = future.result()
            except Exception as error:
                if len(group) > 1:
                    # A file that takes its worker down must not take the others of its task
                    # with it: each again in a task of its own (those written are kept).
                    for index in group:
                        single = submit([index])
                        groups[single] = [index]
                        pending.add(single)
                    continue
                results = [{"status": "failed", "error": _lost_reason(error)}]
            for index, result in zip(group, results):
                records[index] = file_record(plan.files[index], result, settings, options)
                console.file_ended(records[index], plan.files[index].bytes)
    except KeyboardInterrupt:
        client.cancel(list(groups))
        raise


def denoise_batch(
    inputs: Sequence[str],
    out_dir: str,
    settings: Optional[str] = SPEECH,
    *,
    controls: Optional[Dict[str, Any]] = None,
    lead_in: Optional[float] = None,
    out_format: str = "wav",
    local: Optional[int] = None,
    scheduler: Optional[str] = None,
    scheduler_file: Optional[str] = None,
    client: Any = None,
    files_per_task: Optional[int] = None,
    json_path: Optional[str] = None,
    verbosity: str = "silent",
) -> BatchReport:
    """Denoises files and folders into out_dir on a Dask cluster, each file exactly once.

    Folders are taken with their subfolders, their tree mirrored under out_dir; a file given by
    name goes to out_dir under its name. Every output is written by denoise_file (the settings
    set, then the controls), beside its target under a hidden name, and committed with a hard
    link that never replaces a file; an output that exists is kept and its file skipped, so a
    batch run again does only what is not done. Temporaries that ended runs left in the output
    folders are removed, each by its own machine. A file that fails is recorded with its reason
    and does not stop the others. Inputs are only read.

    Args:
        inputs: audio files and folders (the formats the file helper reads).
        out_dir: the output folder (made if missing).
        settings: the named settings set ("speech", the default; "defaults": the effect's own).
        controls: control values after the set, as for denoise(), e.g. {"gain_out_db": 0.5}.
        lead_in: seconds of the lead-in, as for denoise() (None: the set's; 0: none).
        out_format: "wav" (32-bit float) or "flac" (24-bit): the outputs of inputs whose
            container is not kept (MP3, Ogg, Opus, ...).
        local: this many worker processes on this machine (the default: one per core), or
        scheduler: the address of a running Dask scheduler (tcp://HOST:8786), or
        scheduler_file: the scheduler file it wrote (dask-scheduler --scheduler-file), or
        client: a distributed.Client of the caller's.
        files_per_task: the files of each task (default: about 8 tasks a worker thread, at most
            100 files a task).
        json_path: write the JSON summary there ("-": standard output).
        verbosity: what is printed on standard error: "silent", "quiet" (the failures),
            "normal" (notes, a status line on a terminal, failures and the summary) or
            "verbose" (every file's line too).

    Raises:
        BatchError: nothing was started: a conflict between the files, no audio files, an
            output folder that is a file, no scheduler at the address, unfit workers.
        UnknownNameError, InvalidValueError: settings or controls the effect does not take.
    """
    start = time.monotonic()
    name = check_settings(settings)
    controls = dict(controls or {})
    options = dict(controls, **({} if lead_in is None else {"lead_in": lead_in}))
    plan = plan_batch(list(inputs), out_dir, out_format, json_path)
    if not plan.files:
        raise BatchError("no audio files in the inputs given")
    todo = [i for i, planned in enumerate(plan.files) if not planned.skipped]
    console = Console(len(todo), sum(plan.files[i].bytes for i in todo), verbosity)
    _check_controls(name, options, console)
    if local is None and scheduler is None and scheduler_file is None and client is None:
        local = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
    records: List[Optional[Dict[str, Any]]] = [
        skipped_record(planned) if planned.skipped else None for planned in plan.files]
    interrupted = False
    with open_cluster(local, scheduler, scheduler_file, client) as dask:
        workers = check_workers(dask)
        try:
            os.makedirs(out_dir, exist_ok=True)
        except OSError as error:
            raise BatchError(f"cannot make the output folder '{out_dir}': {error.strerror}") from None
        for note in plan.notes:
            console.note(note)
        if not workers:
            console.note("no worker is connected to the scheduler yet: the files wait for the "
                         "first to come")
        for record in records:
            if record is not None:
                console.skipped(record)
        temporaries = _Temporaries(dask, console)
        temporaries.clear(plan.temporaries)
        if todo:
            per_task = task_size(len(todo), worker_threads(dask), files_per_task)
            try:
                _run_tasks(dask, plan, todo, name, options, per_task, records, console)
            except KeyboardInterrupt:
                interrupted = True
        if not interrupted:
            temporaries.clear(t for folder in plan.folders for t in temporaries_in(folder))
        temporaries.note_kept()
    finished = [record or stopped_record(plan.files[i]) for i, record in enumerate(records)]
    wall = time.monotonic() - start
    if json_path:
        write_summary(json_path, finished, wall, __version__)
    console.finish(finished, wall)
    summed = totals(finished, wall)
    failed = summed["failed"]
    code = 130 if interrupted else 0 if failed == 0 else 1 if failed < len(finished) else 2
    return BatchReport(records=finished, totals=summed, ok=failed == 0 and not interrupted,
                       exit_code=code, removed_temporaries=temporaries.removed,
                       kept_temporaries=temporaries.kept, interrupted=interrupted)
