"""denoise_file(): one audio file through denoise() into a new file of the input's format, written
with xarphost's rounding, atomically, and never over an existing file unless asked."""

from __future__ import annotations

import errno
import math
import os
import warnings
from dataclasses import dataclass, field
from typing import Any, Callable, List, Optional, Union

import numpy as np

from ._denoise import denoise
from ._errors import InvalidValueError, OutputExistsError, VoxCleanError
from ._pcm import file_samples
from ._settings import SPEECH, check_settings
from ._temporaries import temporary_path

PathLike = Union[str, "os.PathLike[str]"]

# Called with the temporary's path once it is complete, just before it is committed (None:
# nothing). voxclean.batch's cluster test holds a task here, at the moment when a lost worker
# leaves its temporary behind.
before_commit: Optional[Callable[[str], None]] = None


@dataclass
class FileReport:
    """What denoise_file() did.

    Attributes:
        input, output: the paths as given.
        sample_rate, channels, frames: the recording's.
        format, subtype: the input's container and sample format, as soundfile names them
            ("WAV", "PCM_16").
        output_format, output_subtype: the output's (the input's unless others were asked for).
        input_level_db, output_level_db: the mean square of every sample of the recording and
            of the output, in dB of full scale (dBFS); -inf for digital silence.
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
    output_format: str
    output_subtype: str
    input_level_db: float
    output_level_db: float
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


def _level_db(samples: np.ndarray) -> float:
    """The mean square of every sample in dBFS (-inf for silence or no samples)."""
    power = float(np.vdot(samples, samples)) / samples.size if samples.size else 0.0
    return 10.0 * math.log10(power) if power > 0 else -math.inf


def _output_format(soundfile: Any, info: Any, format: Optional[str], subtype: Optional[str]) -> Any:
    """The output's container, sample format and byte order: the input's, or those asked for (a
    container's sample format: the input's where the container holds it, else its default)."""
    if format is None and subtype is None:
        return info.format, info.subtype, info.endian
    container = (format or info.format).upper()
    if container not in soundfile.available_formats():
        raise InvalidValueError(f"soundfile does not write {container} files (it writes "
                                f"{', '.join(sorted(soundfile.available_formats()))})")
    if subtype is None:
        same = soundfile.check_format(container, info.subtype)
        subtype = info.subtype if same else soundfile.default_subtype(container)
    if subtype is None or not soundfile.check_format(container, subtype.upper()):
        raise InvalidValueError(f"soundfile cannot write {subtype} samples in a {container} file")
    endian = info.endian if container == info.format else "FILE"
    return container, subtype.upper(), endian


class _WriteErrors:
    """The temporary as soundfile writes it, with the first OSError kept: soundfile reaches the
    file from libsndfile's callbacks, where an error (a full disk, say) becomes a short count, a
    wrong position or a traceback printed and ignored, and then at most a bare AssertionError.
    The file is unbuffered, so that every write reaches the system at once and fails there:
    a buffer would move the failure into a later seek, where it was lost, and write what it
    held after the space came back (when another file's temporary was removed), at the wrong
    place in a file that was then taken for complete."""

    def __init__(self, stream: Any) -> None:
        self._stream = stream
        self.error: Optional[OSError] = None

    def write(self, data: Any) -> int:
        view = memoryview(data).cast("B")
        done = 0
        try:
            while done < len(view):
                count = self._stream.write(view[done:])
                if not count:
                    raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
                done += count
        except OSError as error:
            self.error = self.error or error
        return done

    def seek(self, offset: int, whence: int = os.SEEK_SET) -> int:
        try:
            return self._stream.seek(offset, whence)
        except OSError as error:
            self.error = self.error or error
            return -1

    def tell(self) -> int:
        try:
            return self._stream.tell()
        except OSError as error:
            self.error = self.error or error
            return -1

    def __getattr__(self, name: str) -> Any:
        return getattr(self._stream, name)


# libsndfile's command that stops it from adding a PEAK chunk to float files: the chunk holds the
# time of writing, so that the same samples would give other bytes at every run.
_SET_ADD_PEAK_CHUNK = 0x1050


def _without_peak_chunk(soundfile: Any, sound: Any) -> None:
    command = getattr(getattr(soundfile, "_snd", None), "sf_command", None)
    if command is not None and hasattr(sound, "_file"):
        command(sound._file, _SET_ADD_PEAK_CHUNK, soundfile._ffi.NULL, 0)


def _write(soundfile: Any, temporary: str, output: str, samples: np.ndarray, rate: int, form: Any) -> None:
    container, subtype, endian = form
    try:
        with open(temporary, "xb", buffering=0) as stream:
            target = _WriteErrors(stream)
            try:
                with soundfile.SoundFile(
                    target, "w", rate, samples.shape[1], subtype=subtype, endian=endian, format=container
                ) as sound:
                    _without_peak_chunk(soundfile, sound)
                    sound.write(file_samples(samples, subtype))
            except Exception:
                if target.error is None:
                    raise
            if target.error is not None:
                raise target.error
            stream.flush()
            os.fsync(stream.fileno())
    except OSError as error:
        if error.errno is None:
            raise OSError(f"cannot write '{output}': {error}") from None
        raise type(error)(error.errno, f"cannot write '{output}': {error.strerror}") from None


def denoise_file(
    input: PathLike,
    output: PathLike,
    settings: Optional[str] = SPEECH,
    *,
    overwrite: bool = False,
    format: Optional[str] = None,
    subtype: Optional[str] = None,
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
    the input; without overwrite, the commit is a hard link, which never replaces a file that
    appeared meanwhile. Arguments are plain strings and values, so the call can run in a worker
    process.

    Args:
        input, output: file paths (the formats soundfile reads: WAV, FLAC, ...).
        settings: as for denoise(): "speech" (the default), "speech-strong", or "defaults".
        overwrite: replace an existing output.
        format, subtype: the output's container and sample format, as soundfile names them
            ("FLAC", "PCM_24"), in place of the input's; with a container alone, the input's
            sample format where the container holds it, else the container's default.
        **controls: control values after the set, as for denoise().

    Raises:
        OutputExistsError: the output exists (and overwrite is not set), or is the input.
        InvalidValueError: a format and subtype that soundfile does not write.
        FileNotFoundError and other OSErrors of reading and writing (a full disk: "cannot write
            'OUT': No space left on device"); the errors of denoise().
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
        form = _output_format(soundfile, source, format, subtype)
        rate, channels, container, input_subtype = (
            source.samplerate, source.channels, source.format, source.subtype)
        audio = source.read(dtype="float64", always_2d=True)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        cleaned = denoise(audio, rate, name, channel_axis=1, **controls)
    for warning in caught:
        warnings.warn_explicit(warning.message, warning.category, warning.filename, warning.lineno)
    temporary = temporary_path(output_path)
    try:
        _write(soundfile, temporary, output_path, cleaned, rate, form)
        if before_commit is not None:
            before_commit(temporary)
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
        subtype=input_subtype,
        output_format=form[0],
        output_subtype=form[1],
        input_level_db=_level_db(audio),
        output_level_db=_level_db(cleaned),
        settings=name,
        warnings=[str(w.message) for w in caught],
    )
