"""What a batch tells on standard error, in xarphost's words: the notes before the run, a status
line while it runs when standard error is a terminal (files ended of all, channel-seconds of
audio, their rate, time left), each file's line with verbose, and at the end the failures with
their reasons and the summary: done, failed, skipped, the audio and the time."""

from __future__ import annotations

import sys
import time
from typing import IO, Any, Dict, List, Optional


def duration_text(seconds: float) -> str:
    """'3.20 s', '12.5 s', '2 min 5 s', '1 h 4 min'."""
    if seconds < 60:
        return f"{seconds:.{2 if seconds < 10 else 1}f} s"
    whole = round(seconds)
    if whole < 3600:
        return f"{whole // 60} min {whole % 60} s"
    return f"{whole // 3600} h {whole % 3600 // 60} min"


def speed_text(audio_seconds: float, elapsed_seconds: float) -> str:
    """'41.5x real time'."""
    if elapsed_seconds <= 0:
        return "too fast to time"
    speed = audio_seconds / elapsed_seconds
    return f"{speed:.{2 if speed < 10 else 1}f}x real time"


class Console:
    """The batch's lines on a stream. verbosity: "silent" (nothing), "quiet" (failures only),
    "normal", "verbose" (every file's line too)."""

    PREFIX = "voxclean.batch: "

    def __init__(self, total_files: int, total_bytes: int, verbosity: str = "normal",
                 stream: Optional[IO[str]] = None, status_line: Optional[bool] = None) -> None:
        self._stream = stream if stream is not None else sys.stderr
        self._verbosity = verbosity
        if verbosity not in ("silent", "quiet", "normal", "verbose"):
            raise ValueError(f"verbosity is silent, quiet, normal or verbose, not {verbosity!r}")
        if status_line is None:
            status_line = verbosity in ("normal", "verbose") and self._stream.isatty()
        self._status_shown = False
        self._status_enabled = status_line
        self._total_files = total_files
        self._total_bytes = total_bytes
        self._ended = 0
        self._failed = 0
        self._bytes_ended = 0
        self._channel_seconds = 0.0
        self._start = time.monotonic()

    def _write(self, line: str) -> None:
        if self._verbosity == "silent":
            return
        if self._status_shown:
            self._stream.write("\r\033[K")
            self._status_shown = False
        self._stream.write(line + "\n")
        self._stream.flush()

    def note(self, text: str) -> None:
        if self._verbosity in ("normal", "verbose"):
            self._write(self.PREFIX + text)

    def skipped(self, record: Dict[str, Any]) -> None:
        """A file whose output was there before the batch: its line with verbose."""
        if self._verbosity == "verbose":
            self._write(self.PREFIX + file_line(record))

    def file_ended(self, record: Dict[str, Any], size: int) -> None:
        """A file's record came back: counted, its line shown with verbose."""
        self._ended += 1
        self._bytes_ended += size
        status = record["status"]
        if status == "failed":
            self._failed += 1
        elif status == "done":
            self._channel_seconds += record["durationSeconds"] * record["channels"]
        if self._verbosity == "verbose":
            self._write(self.PREFIX + file_line(record))
        self._draw()

    def _draw(self) -> None:
        if not self._status_enabled:
            return
        elapsed = time.monotonic() - self._start
        line = f"{self._ended} of {self._total_files} files"
        if self._failed:
            line += f" ({self._failed} failed)"
        line += f", {self._channel_seconds:.0f} channel-s"
        if elapsed > 0.2:
            line += f", {self._channel_seconds / elapsed:.0f} channel-s/s"
        fraction = (self._bytes_ended / self._total_bytes if self._total_bytes
                    else self._ended / max(1, self._total_files))
        if 0.01 < fraction < 1 and elapsed >= 0.5:
            line += f", {duration_text(elapsed * (1 - fraction) / fraction)} left"
        self._stream.write("\r" + line + "\033[K")
        self._stream.flush()
        self._status_shown = True

    def finish(self, records: List[Dict[str, Any]], wall_seconds: float) -> None:
        """The failures with their reasons, then the summary (quiet: the failures alone)."""
        for record in records:
            if record["status"] == "failed":
                self._write(f"{self.PREFIX}{record['input']}: {record['error']}")
        if self._verbosity in ("normal", "verbose"):
            self._write(self.PREFIX + summary_line(records, wall_seconds))


def file_line(record: Dict[str, Any]) -> str:
    status = record["status"]
    if status == "failed":
        return f"{record['input']}: failed: {record['error']}"
    if status == "skipped":
        return f"{record['input']}: skipped: {record['reason']}"
    channels = record["channels"]
    change = record["levelChangeDb"]
    return (f"{record['input']}: {duration_text(record['durationSeconds'])} of audio "
            f"({channels} channel{'s' if channels != 1 else ''}, {record['sampleRate']} Hz) in "
            f"{duration_text(record['elapsedSeconds'])} on {record['host']}, its level "
            f"{'of silence' if change is None else f'changed by {change:+.1f} dB'} -> "
            f"{record['output']}")


def summary_line(records: List[Dict[str, Any]], wall_seconds: float) -> str:
    done = [r for r in records if r["status"] == "done"]
    failed = sum(r["status"] == "failed" for r in records)
    skipped = sum(r["status"] == "skipped" for r in records)
    stopped = sum(r["status"] == "stopped" for r in records)
    audio = sum(r["durationSeconds"] for r in done)
    line = (f"{len(done)} done, {failed} failed, {skipped} skipped; {duration_text(audio)} of "
            f"audio in {duration_text(wall_seconds)} ({speed_text(audio, wall_seconds)})")
    if stopped:
        line += (f"; stopped with {stopped} file(s) not done (the same command again does "
                 "them)")
    return line
