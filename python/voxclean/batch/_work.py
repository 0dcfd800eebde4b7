"""What runs on the workers: a task cleans a group of files with denoise_file, one after the other,
and returns a record of each; a file that fails is recorded with its reason and the others go
on. Dask runs a task at least once (again, on another worker, when its worker is lost), so a
task may find an output that an earlier attempt committed: the output is kept, and the file
recorded as skipped. The commit never replaces a file, so two attempts at once cannot clobber
one another either."""

from __future__ import annotations

import functools
import json
import os
import time
import warnings
from typing import Any, Dict, List, Optional, Sequence, Tuple

from .. import _files, _temporaries
from .._errors import OutputExistsError

# The batch's tests name a folder here in the workers' environment. Two tasks then wait until
# the test has killed their workers (or stopped the batch): the first to reach its commit, with
# its temporary complete ("commit"), and the first to have committed its output but not yet
# returned ("return"): the two moments at which a lost worker leaves a temporary behind, or an
# output that the task's next attempt finds. The limit only ends a wait that a broken test
# would leave running.
HOLD_VARIABLE = "VOXCLEAN_BATCH_TEST_HOLD"
_HOLD_LIMIT_SECONDS = 600

# (source, target, form) of each file of a task, absolute paths.
Job = Tuple[str, str, Optional[Tuple[str, str]]]


def _hold(stage: str, path: str) -> None:
    folder = os.environ.get(HOLD_VARIABLE)
    if not folder:
        return
    try:
        os.close(os.open(os.path.join(folder, f"claimed-{stage}"), os.O_CREAT | os.O_EXCL | os.O_WRONLY))
    except FileExistsError:
        return  # another task holds here, or held and was killed
    announcement = os.path.join(folder, f"held-{stage}")
    with open(announcement + ".new", "w") as stream:
        json.dump({"pid": os.getpid(), "path": path}, stream)
    os.replace(announcement + ".new", announcement)
    deadline = time.monotonic() + _HOLD_LIMIT_SECONDS
    while time.monotonic() < deadline:
        time.sleep(0.05)


def _install_hold() -> None:
    if os.environ.get(HOLD_VARIABLE) and _files.before_commit is None:
        _files.before_commit = functools.partial(_hold, "commit")


def _reason(error: BaseException) -> str:
    text = str(error)
    return text if text else type(error).__name__


def _clean(job: Job, settings: str, options: Dict[str, Any]) -> Dict[str, Any]:
    source, target, form = job
    host = _temporaries.host_name()
    start = time.perf_counter()
    written_meanwhile = {
        "status": "skipped", "host": host,
        "reason": f"'{target}' was written meanwhile (by an earlier attempt of its task, or by "
                  "another run) and is kept",
    }
    if os.path.lexists(target):
        return written_meanwhile
    container, subtype = form if form else (None, None)
    try:
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with warnings.catch_warnings(record=True):
            warnings.simplefilter("always")
            report = _files.denoise_file(source, target, settings, format=container,
                                         subtype=subtype, **options)
    except OutputExistsError:
        return written_meanwhile
    except Exception as error:  # each file's failure is its own: the others go on
        return {"status": "failed", "host": host, "error": _reason(error)}
    _hold("return", target)
    return {
        "status": "done",
        "host": host,
        "sampleRate": report.sample_rate,
        "channels": report.channels,
        "frames": report.frames,
        "elapsedSeconds": time.perf_counter() - start,
        "inputFormat": report.format,
        "inputSubtype": report.subtype,
        "outputFormat": report.output_format,
        "outputSubtype": report.output_subtype,
        "inputLevelDb": report.input_level_db,
        "outputLevelDb": report.output_level_db,
        "warnings": report.warnings,
    }


def clean_files(jobs: Sequence[Job], settings: str, options: Dict[str, Any]) -> List[Dict[str, Any]]:
    """The task: each file through denoise_file with the set and options (the controls, and
    lead_in where given), in order; a record of each."""
    _install_hold()
    return [_clean(job, settings, options) for job in jobs]


def worker_identity() -> Dict[str, Any]:
    """What the client checks of each worker: its machine's name and voxclean's version."""
    from .. import __version__

    return {"host": _temporaries.host_name(), "version": __version__, "pid": os.getpid()}


def remove_stale_temporaries(temporaries: Sequence[_temporaries.Temporary]) -> Tuple[List[str], List[str]]:
    """Run on a worker of the machine that wrote them: removes those whose process has ended."""
    return _temporaries.remove_stale(temporaries)
