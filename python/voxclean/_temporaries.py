"""The hidden temporary files that outputs are written to before they are committed, named as
xarphost names its own: .NAME.partial-HOST-PID-N (the target's name, the machine, the process,
a counter), so that either program recognises what the other left.

A temporary is stale when the process that wrote it has ended. Only the machine it was written
on can tell, so each machine removes only temporaries that carry its own name and a process id
that no process of it has any more; a temporary of another machine is left alone, however old,
since its writer may still be at work on a folder that both machines share."""

from __future__ import annotations

import itertools
import os
import re
import socket
from dataclasses import dataclass
from typing import Iterable, List, Optional, Tuple

_MARKER = ".partial-"
_counter = itertools.count()


def host_name() -> str:
    """This machine's name as it goes into a temporary's name: letters, digits, '.', '_' and '-'
    kept, anything else as '_' (xarphost's rule)."""
    name = re.sub(r"[^A-Za-z0-9._-]", "_", socket.gethostname())
    return name or "host"


def temporary_path(output: str) -> str:
    """The temporary for output, beside it: .NAME.partial-HOST-PID-N."""
    folder, name = os.path.split(os.path.abspath(output))
    return os.path.join(folder, f".{name}{_MARKER}{host_name()}-{os.getpid()}-{next(_counter)}")


@dataclass(frozen=True)
class Temporary:
    """A temporary found in a folder: its path, the output it was for, the machine and the process
    that wrote it."""

    path: str
    target: str
    host: str
    pid: int


def parse_temporary(folder: str, name: str) -> Optional[Temporary]:
    """The temporary that a file's name describes, or None for any other name."""
    at = name.rfind(_MARKER)
    if not name.startswith(".") or at <= 1:
        return None
    host, dash, numbers = name[at + len(_MARKER):].rpartition("-")
    host, dash2, pid = host.rpartition("-")
    if not (dash and dash2 and host and pid.isdigit() and numbers.isdigit()):
        return None
    if len(pid) > 12 or len(numbers) > 12:
        return None
    return Temporary(os.path.join(folder, name), os.path.join(folder, name[1:at]), host, int(pid))


def temporaries_in(folder: str) -> List[Temporary]:
    """The temporaries in a folder (none when it cannot be read)."""
    try:
        names = os.listdir(folder)
    except OSError:
        return []
    found = (parse_temporary(folder, name) for name in names if name.startswith("."))
    return [temporary for temporary in found if temporary is not None]


def _zombie(pid: int) -> bool:
    """Whether the process has ended and waits only for its parent to read its exit status (it
    runs no code and holds no file open): Linux tells in /proc."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stream:
            return stream.read().rpartition(b")")[2].split()[0] == b"Z"
    except (OSError, IndexError):
        return False


def process_ended(pid: int) -> bool:
    """Whether no process of this machine with this id runs: only "no such process" (or a
    process that has ended but not been waited for) proves it. A process of another user still
    runs; where there are no signals, nothing is proven."""
    if pid <= 0 or os.name != "posix":
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except OSError:
        return False
    return _zombie(pid)


def remove_stale(temporaries: Iterable[Temporary]) -> Tuple[List[str], List[str]]:
    """Removes the temporaries of this machine whose process has ended. Returns the paths removed
    and those kept (another machine's, or of a process that still runs)."""
    this_host = host_name()
    removed: List[str] = []
    kept: List[str] = []
    for temporary in temporaries:
        if temporary.host != this_host or not process_ended(temporary.pid):
            kept.append(temporary.path)
            continue
        try:
            os.unlink(temporary.path)
        except FileNotFoundError:
            pass  # another cleaner of this machine was first
        except OSError:
            kept.append(temporary.path)
            continue
        removed.append(temporary.path)
    return removed, kept
