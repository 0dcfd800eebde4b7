"""What a batch reads and writes, decided before anything is processed: the inputs given, folders
expanded into their audio files (with their subfolders), each with its output under the output
folder, where a folder's tree is mirrored and a file given by name goes under its own name.

An output keeps its input's container where the file helper writes it without loss (WAV, FLAC,
AIFF, CAF, W64, RF64, AU); lossy and unreadable inputs (MP3, Ogg, Opus, m4a ...) become
out_format files (WAV of 32-bit floats, or FLAC of 24 bits), with the extension to match, as
xarphost names them. A lossy output would be encoded a second time, losing more, and an MP3
encoder's delay would shift the samples against the input's."""

from __future__ import annotations

import os
from collections import Counter
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Sequence, Tuple

from .._temporaries import Temporary, temporaries_in
from ._errors import BatchError

# The extensions that a folder's files are taken by: the formats that the file helper reads,
# and those it does not (m4a, wma, ...), which then fail with the reason instead of going
# unnoticed (xarphost's list).
AUDIO_EXTENSIONS = frozenset(
    ".wav .wave .flac .mp3 .ogg .oga .opus .aif .aiff .aifc .au .snd .caf .w64 .rf64 .m4a "
    ".mp4 .aac .wma .webm .mka .amr .3gp .ac3 .mp2 .wv .ape .alac".split()
)
# The containers an output keeps: written by the file helper without loss.
KEPT_EXTENSIONS = frozenset(".wav .wave .flac .aif .aiff .aifc .au .snd .caf .w64 .rf64".split())
# --out-format: the container and sample format of the outputs of the other inputs.
OUT_FORMATS: Dict[str, Tuple[str, str]] = {"wav": ("WAV", "FLOAT"), "flac": ("FLAC", "PCM_24")}


@dataclass(frozen=True)
class PlannedFile:
    """One input and its output: as the messages show them (as given, or joined to the folder
    given), and as absolute paths for the workers, whose working folders differ."""

    input: str
    output: str
    source: str
    target: str
    form: Optional[Tuple[str, str]]  # the output's (container, sample format); None: the input's
    bytes: int
    skipped: bool  # the output exists: done before


@dataclass
class Plan:
    files: List[PlannedFile]
    # Said once before the run: what the folders held that is not taken.
    notes: List[str] = field(default_factory=list)
    # The output folders, and the temporaries found in those that exist.
    folders: List[str] = field(default_factory=list)
    temporaries: List[Temporary] = field(default_factory=list)


def _extension(name: str) -> str:
    return os.path.splitext(name)[1].lower()


def output_name(relative: str, out_format: str) -> Tuple[str, Optional[Tuple[str, str]]]:
    """The output's name for an input's (relative) name, and its form."""
    if _extension(relative) in KEPT_EXTENSIONS:
        return relative, None
    return os.path.splitext(relative)[0] + "." + out_format, OUT_FORMATS[out_format]


def _inside(path: str, folder: str) -> bool:
    return os.path.commonpath([path, folder]) == folder


def _folder_files(folder: str, out_dir: str, notes: List[str]) -> List[str]:
    """The audio files of a folder and its subfolders, relative to it and sorted; hidden entries
    (temporaries among them) and the output folder, where it lies inside, are not entered."""

    def unreadable(error: OSError) -> None:
        raise BatchError(f"cannot read the folder '{error.filename}': {error.strerror}")

    files: List[str] = []
    others: Counter = Counter()
    for root, folders, names in os.walk(folder, onerror=unreadable):
        folders[:] = sorted(
            name for name in folders
            if not name.startswith(".") and not _inside(os.path.realpath(os.path.join(root, name)), out_dir)
        )
        for name in sorted(names):
            if name.startswith("."):
                continue
            if _extension(name) in AUDIO_EXTENSIONS:
                files.append(os.path.relpath(os.path.join(root, name), folder))
            else:
                others[_extension(name) or "no extension"] += 1
    if others:
        kinds = ", ".join(sorted(others))
        notes.append(f"'{folder}': {sum(others.values())} file(s) that are not audio by their "
                     f"names left alone ({kinds})")
    if not files:
        notes.append(f"'{folder}': no audio files")
    return files


def _size(path: str) -> int:
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def _check_conflicts(files: Sequence[PlannedFile], json_path: Optional[str]) -> None:
    """Stops the run before anything is written where two inputs would give one output, where an
    output would be written over an input, and where the JSON summary would be either."""
    writers: Dict[str, PlannedFile] = {}
    for planned in files:
        other = writers.setdefault(planned.target, planned)
        if other is not planned:
            raise BatchError(f"'{other.input}' and '{planned.input}' would both be written to "
                             f"'{planned.output}'; rename one of them")
    read = {os.path.realpath(planned.source): planned for planned in files}
    for planned in files:
        if os.path.realpath(planned.target) in read:
            raise BatchError(f"'{planned.output}' would be written over the input "
                             f"'{read[os.path.realpath(planned.target)].input}'; choose another "
                             "--out-dir (inputs are never written)")
    if json_path and json_path != "-":
        if not os.path.isdir(os.path.dirname(os.path.abspath(json_path))):
            raise BatchError(f"the JSON summary '{json_path}' would be written into a folder that "
                             "does not exist")
        summary = os.path.realpath(json_path)
        if summary in read or summary in {os.path.realpath(p.target) for p in files}:
            raise BatchError(f"the JSON summary '{json_path}' would be written over an audio "
                             "file of the batch; choose another name")


def plan_batch(inputs: Sequence[str], out_dir: str, out_format: str = "wav",
               json_path: Optional[str] = None) -> Plan:
    """Every input's output and whether it is done already. Raises BatchError for what cannot
    work: no inputs, an output folder that is a file, an unreadable folder, a conflict."""
    if out_format not in OUT_FORMATS:
        raise BatchError(f"--out-format takes wav or flac, not {out_format!r}")
    if not inputs:
        raise BatchError("no inputs given")
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        raise BatchError(f"the output folder '{out_dir}' is a file")
    out_real = os.path.realpath(out_dir)
    plan = Plan(files=[])
    pairs: List[Tuple[str, str, Optional[Tuple[str, str]]]] = []
    for given in inputs:
        if os.path.isdir(given):
            if os.path.realpath(given) == out_real:
                raise BatchError(f"the output folder '{out_dir}' is the input folder '{given}': its "
                                 "outputs would be written over the inputs; choose another --out-dir")
            for relative in _folder_files(given, out_real, plan.notes):
                name, form = output_name(relative, out_format)
                pairs.append((os.path.join(given, relative), os.path.join(out_dir, name), form))
        else:
            name, form = output_name(os.path.basename(given), out_format)
            pairs.append((given, os.path.join(out_dir, name), form))
    existing: Dict[str, frozenset] = {}
    for shown_input, shown_output, form in pairs:
        target = os.path.abspath(shown_output)
        folder = os.path.dirname(target)
        if folder not in existing:
            try:
                existing[folder] = frozenset(os.listdir(folder))
            except OSError:
                existing[folder] = frozenset()
            plan.folders.append(folder)
            plan.temporaries.extend(temporaries_in(folder))
        plan.files.append(PlannedFile(
            input=shown_input, output=shown_output, source=os.path.abspath(shown_input),
            target=target, form=form, bytes=_size(shown_input),
            skipped=os.path.basename(target) in existing[folder],
        ))
    _check_conflicts(plan.files, json_path)
    return plan
