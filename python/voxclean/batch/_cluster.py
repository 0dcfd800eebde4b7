"""The Dask cluster a batch runs on: worker processes of this machine (LocalCluster), a running
scheduler by its address or its scheduler file, or a Client the caller has. A scheduler that is
not there is an error at once (the address is tried before Dask's own connection, which would
retry until its timeout); workers that lack voxclean, or have another version, are found before
a file is given to them."""

from __future__ import annotations

import contextlib
import json
import logging
import socket
from typing import Any, Dict, Iterator, Optional, Tuple

from .. import __version__
from ._errors import BatchError
from ._work import worker_identity

CONNECT_TIMEOUT_SECONDS = 10.0


def _distributed() -> Any:
    try:
        import distributed
    except ImportError:
        raise BatchError(
            "voxclean.batch needs Dask's distributed package (Debian: apt-get install "
            "python3-distributed)"
        ) from None
    return distributed


DEFAULT_PORT = 8786  # dask-scheduler's


def _tcp_address(address: str) -> Optional[Tuple[str, str, int]]:
    """The protocol, host and port of a scheduler address over TCP (tcp://HOST:PORT, tls://...,
    HOST:PORT, HOST for dask-scheduler's default port), or None for another protocol."""
    protocol, _, rest = address.rpartition("://")
    if protocol not in ("", "tcp", "tls"):
        return None
    host, colon, port = rest.rpartition(":")
    if not colon or "]" in port:
        host, port = rest, str(DEFAULT_PORT)
    host = host.strip("[]")
    if not port.isdigit() or not host:
        raise BatchError(f"'{address}' is no scheduler address: give it as tcp://HOST:PORT "
                         "(dask-scheduler prints it)")
    return protocol or "tcp", host, int(port)


def _reach(address: str, timeout: float) -> str:
    """The address in full (tcp://HOST:PORT), once something listens there: raises BatchError at
    once where nothing does, within timeout where no answer comes."""
    parts = _tcp_address(address)
    if parts is None:
        return address
    protocol, host, port = parts
    try:
        with socket.create_connection((host, port), timeout=timeout):
            pass
    except socket.timeout:
        raise BatchError(f"no Dask scheduler answers at {address}: no answer in {timeout:g} s "
                         "(is the address right, and the port open?)") from None
    except OSError as error:
        reason = (error.strerror or str(error)).lower()
        raise BatchError(f"no Dask scheduler answers at {address}: {reason} (start one with "
                         "dask-scheduler, or use --local N for workers on this machine)") from None
    return f"{protocol}://[{host}]:{port}" if ":" in host else f"{protocol}://{host}:{port}"


def _scheduler_file_address(path: str) -> str:
    try:
        with open(path) as stream:
            return str(json.load(stream)["address"])
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise BatchError(f"cannot read the scheduler's address from the scheduler file '{path}': "
                         f"{error}") from None


@contextlib.contextmanager
def open_cluster(
    local: Optional[int] = None,
    scheduler: Optional[str] = None,
    scheduler_file: Optional[str] = None,
    client: Any = None,
    connect_timeout: float = CONNECT_TIMEOUT_SECONDS,
) -> Iterator[Any]:
    """A distributed.Client for the cluster asked for (only one of the four), closed afterwards
    unless the caller's own."""
    if sum(x is not None for x in (local, scheduler, scheduler_file, client)) > 1:
        raise BatchError("give one of local, scheduler, scheduler_file and client")
    if client is not None:
        yield client
        return
    distributed = _distributed()
    if scheduler is not None or scheduler_file is not None:
        address = scheduler if scheduler is not None else _scheduler_file_address(scheduler_file)
        address = _reach(address, connect_timeout)
        try:
            remote = distributed.Client(address, timeout=connect_timeout, set_as_default=False)
        except (OSError, TimeoutError) as error:
            raise BatchError(f"no Dask scheduler answers at {address}: {error}") from None
        with remote:
            yield remote
        return
    workers = local if local is not None else 1
    if workers < 1:
        raise BatchError(f"--local takes a number of worker processes from 1, not {workers}")
    with distributed.LocalCluster(
        n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
        silence_logs=logging.ERROR,
    ) as cluster, distributed.Client(cluster, set_as_default=False) as own:
        yield own


def check_workers(client: Any) -> Dict[str, Dict[str, Any]]:
    """Each worker's identity by address (its machine, voxclean's version there); raises
    BatchError for a worker that cannot run voxclean or has another version of it."""
    identities = client.run(worker_identity, on_error="return")
    problems = []
    for address, identity in sorted(identities.items()):
        if isinstance(identity, BaseException):
            # Dask hands on an error of unpickling as an Exception that names the error.
            reason = identity if type(identity) is Exception else f"{type(identity).__name__}: {identity}"
            problems.append(f"{address} cannot run voxclean ({reason})")
        elif identity["version"] != __version__:
            problems.append(f"{address} on {identity['host']} has voxclean {identity['version']}")
    if problems:
        raise BatchError(
            f"workers unfit for this batch (voxclean {__version__} here): " + "; ".join(problems)
            + ". Install the same voxclean in every worker's Python and start the workers with "
            "that Python"
        )
    return identities


def worker_threads(client: Any) -> int:
    """The threads of the workers connected now (at least 1)."""
    workers = client.scheduler_info().get("workers", {})
    return max(1, sum(int(info.get("nthreads", 1)) for info in workers.values()))
