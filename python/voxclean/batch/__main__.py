"""python -m voxclean.batch: the command line of denoise_batch()."""

from __future__ import annotations

import argparse
import signal
import sys
from typing import Optional, Sequence

from .._controls import parse_settings
from .._errors import VoxCleanError
from .._settings import SPEECH
from ._run import denoise_batch

_EPILOG = """\
Folders are taken with their subfolders, mirrored under DIR; a file given by name goes to DIR
under its name. An output keeps its input's container where it is written without loss (WAV,
FLAC, AIFF, CAF, W64, RF64, AU); MP3, Ogg and the rest become --out-format files. An output
that exists is kept and its input skipped: run the same command again after a failure or an
interruption and it does what is not done.

exit code: 0 every file done (kept outputs count as done), 1 some failed, 2 none done or the
batch could not start, 130, 143 or 129 stopped by Ctrl-C, SIGTERM or SIGHUP.
"""

_stopped_by = []


def _stop(signum: int, frame: object) -> None:
    """SIGTERM and SIGHUP end the batch as Ctrl-C does: what is done is kept and recorded."""
    _stopped_by.append(signum)
    raise KeyboardInterrupt


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python -m voxclean.batch",
        description="Denoises audio files and folders on a Dask cluster, each file exactly once.",
        epilog=_EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="audio files and folders")
    parser.add_argument("--out-dir", required=True, metavar="DIR",
                        help="the output folder (made if missing)")
    parser.add_argument("--settings", default=SPEECH, metavar="NAME",
                        help="named settings set (default: speech; 'defaults' for the effect's own)")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE",
                        help="a control by label, symbol or id, after the set (repeatable)")
    parser.add_argument("--lead-in", type=float, metavar="S",
                        help="learn the noise on the recording's first S seconds, fed to the "
                        "effect time-reversed, before the output begins (default: the set's; 0 "
                        "for none)")
    parser.add_argument("--out-format", choices=("wav", "flac"), default="wav",
                        help="the outputs of MP3, Ogg, ... inputs: wav (32-bit float, the "
                        "default) or flac (24-bit)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--local", type=int, metavar="N",
                       help="N worker processes on this machine (default: one per core)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="a running Dask scheduler, as tcp://HOST:PORT")
    where.add_argument("--scheduler-file", metavar="FILE",
                       help="the file a running scheduler wrote (dask-scheduler --scheduler-file)")
    parser.add_argument("--files-per-task", type=int, metavar="N",
                        help="files in each task (default: about 8 tasks a worker thread, at "
                        "most 100 files)")
    parser.add_argument("--json", metavar="FILE", help="write a JSON record of every file to "
                        "FILE ('-': standard output)")
    talk = parser.add_mutually_exclusive_group()
    talk.add_argument("-q", "--quiet", action="store_true", help="print the failures only")
    talk.add_argument("-v", "--verbose", action="store_true", help="print every file's line too")
    args = parser.parse_args(argv)
    try:
        controls = parse_settings(args.set)
    except ValueError as error:
        parser.error(str(error))
    verbosity = "quiet" if args.quiet else "verbose" if args.verbose else "normal"
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, _stop)
    try:
        report = denoise_batch(
            args.inputs, args.out_dir, args.settings, controls=controls, lead_in=args.lead_in,
            out_format=args.out_format, local=args.local, scheduler=args.scheduler,
            scheduler_file=args.scheduler_file, files_per_task=args.files_per_task,
            json_path=args.json, verbosity=verbosity,
        )
    except (VoxCleanError, OSError) as error:
        print(f"voxclean.batch: {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("voxclean.batch: stopped", file=sys.stderr)
        return 128 + (_stopped_by[0] if _stopped_by else signal.SIGINT)
    if report.interrupted and _stopped_by:
        return 128 + _stopped_by[0]
    return report.exit_code


if __name__ == "__main__":
    sys.exit(main())
