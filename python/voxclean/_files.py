"""denoise_file(): one audio file through denoise() into a new file of the input's format, written
with xarphost's rounding, atomically, and never over an existing file unless asked."""

from __future__ import annotations

import errno
import itertools
import os
import socket
import warnings
from dataclasses import dataclass, field
from typing import Any, List, Optional, Union

from ._denoise import denoise
from ._errors import OutputExistsError, VoxCleanError
from ._pcm import file_samples
from ._settings import SPEECH, check_settings

PathLike = Union[str, "os.PathLike[str]"]

_counter = itertools.count()


@dataclass
class FileReport:
    """What denoise_file() did.

    Attributes:
        input, output: the paths as given.
        sample_rate, channels, frames: the recording's.
        format, subtype: the file's container and sample format, as soundfile names them
            ("WAV", "PCM_16"); the output's are the input's.
        settings: the named settings set applied ("defaults": none).
        warnings: the texts of the VoxCleanWarnings the run gave.
    """

    input: str
    output: str
    sample_rate: int
    channels: int
    frames: int
    format: str
    subtype: str
    settings: str
    warnings: List[str] = field(default_factory=list)


def _soundfile() -> Any:
    try:
        import soundfile
    except ImportError:
        raise VoxCleanError(
            "denoise_file needs the soundfile package (Debian: apt-get install python3-soundfile)"
        ) from None
    return soundfile


def _temporary_path(output: str) -> str:
    folder, name = os.path.split(os.path.abspath(output))
    host = socket.gethostname().split(".")[0] or "host"
    return os.path.join(folder, f".{name}.partial-{host}-{os.getpid()}-{next(_counter)}")


def _same_file(a: str, b: str) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def _publish(temporary: str, output: str, overwrite: bool) -> None:
    """Moves the complete temporary file to output in one step; without overwrite, only where
    no file of that name exists at that moment (a hard link cannot replace one)."""
    if overwrite:
        os.replace(temporary, output)
        return
    try:
        os.link(temporary, output)
    except FileExistsError:
        raise OutputExistsError(f"'{output}' exists; pass overwrite=True to replace it") from None
    except OSError as error:
        # A file system without hard links: claim the name, then replace the claim.
        if error.errno not in (errno.EPERM, errno.EOPNOTSUPP, errno.ENOTSUP, errno.EXDEV, errno.EMLINK):
            raise
        try:
            os.close(os.open(output, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
        except FileExistsError:
            raise OutputExistsError(f"'{output}' exists; pass overwrite=True to replace it") from None
        os.replace(temporary, output)
        return
    os.unlink(temporary)


def denoise_file(
    input: PathLike,
    output: PathLike,
    settings: Optional[str] = SPEECH,
    *,
    overwrite: bool = False,
    **controls: Any,
) -> FileReport:
    """Denoises an audio file into a new file of the same format (container, sample format,
    rate and channels), lined up with the input as `xarphost process --align` writes it.

    Integer formats are written with xarphost's rounding (floor(x * 2^(bits-1) + 0.5) within the
    format's range; u-law and A-law code that 16-bit value), so the output holds the same sample
    words as xarphost's output of the same file and settings; float files keep the effect's
    samples rounded to float. 8-bit, u-law and A-law keep their telephone-grade resolution.

    The output is written beside its target under a hidden temporary name
    (.NAME.partial-HOST-PID-N) and renamed when complete, so a failure leaves nothing
    half-written. An existing output is replaced only with overwrite=True, and never when it is
    the input. Arguments are plain strings and values, so the call can run in a worker process.

    Args:
        input, output: file paths (the formats soundfile reads: WAV, FLAC, ...).
        settings: as for denoise(): "speech" (the default), "speech-strong", or "defaults".
        overwrite: replace an existing output.
        **controls: control values after the set, as for denoise().

    Raises:
        OutputExistsError: the output exists (and overwrite is not set), or is the input.
        FileNotFoundError and other OSErrors of reading and writing; the errors of denoise().
    """
    soundfile = _soundfile()
    input_path, output_path = os.fspath(input), os.fspath(output)
    name = check_settings(settings)
    if os.path.exists(output_path):
        if _same_file(input_path, output_path):
            raise OutputExistsError(f"'{output_path}' is the input: write the output to another file")
        if not overwrite:
            raise OutputExistsError(f"'{output_path}' exists; pass overwrite=True to replace it")
    with soundfile.SoundFile(input_path) as source:
        info = (source.samplerate, source.channels, source.format, source.subtype, source.endian)
        audio = source.read(dtype="float64", always_2d=True)
    rate, channels, container, subtype, endian = info
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        cleaned = denoise(audio, rate, name, channel_axis=1, **controls)
    for warning in caught:
        warnings.warn_explicit(warning.message, warning.category, warning.filename, warning.lineno)
    temporary = _temporary_path(output_path)
    try:
        with open(temporary, "xb") as stream:
            with soundfile.SoundFile(
                stream, "w", rate, channels, subtype=subtype, endian=endian, format=container
            ) as target:
                target.write(file_samples(cleaned, subtype))
            stream.flush()
            os.fsync(stream.fileno())
        _publish(temporary, output_path, overwrite)
    finally:
        if os.path.lexists(temporary):
            os.unlink(temporary)
    return FileReport(
        input=input_path,
        output=output_path,
        sample_rate=rate,
        channels=channels,
        frames=len(audio),
        format=container,
        subtype=subtype,
        settings=name,
        warnings=[str(w.message) for w in caught],
    )
