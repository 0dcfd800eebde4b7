"""A batch's record of each file and its JSON summary, laid out as xarphost's --json: "files" with
one object per file ("input", "output", "status", "ok"; a failed file's "error", a skipped one's
"reason"; a file done adds its figures), "totals", and "ok", true when no file failed. A batch
that was stopped has its files not done as "stopped", with the reason."""

from __future__ import annotations

import json
import math
import os
import sys
from typing import Any, Dict, List, Optional

from .._settings import lead_in_seconds
from .._temporaries import temporary_path
from ._plan import PlannedFile


def _finite(value: Optional[float]) -> Optional[float]:
    return value if value is not None and math.isfinite(value) else None


def file_record(planned: PlannedFile, result: Dict[str, Any], settings: str,
                options: Dict[str, Any]) -> Dict[str, Any]:
    """The record of one file from the plan and what its task returned; options are the
    controls, with the lead-in's seconds where they were given."""
    record: Dict[str, Any] = {"input": planned.input, "output": planned.output,
                              "status": result["status"], "ok": result["status"] == "done"}
    if result["status"] == "failed":
        record["error"] = result["error"]
    elif result["status"] == "skipped":
        record["reason"] = result["reason"]
    if result["status"] != "done":
        if "host" in result:
            record["host"] = result["host"]
        return record
    duration = result["frames"] / result["sampleRate"]
    elapsed = result["elapsedSeconds"]
    before, after = _finite(result["inputLevelDb"]), _finite(result["outputLevelDb"])
    record.update(
        sampleRate=result["sampleRate"],
        channels=result["channels"],
        frames=result["frames"],
        durationSeconds=duration,
        elapsedSeconds=elapsed,
        speed=duration / elapsed if elapsed > 0 else None,
        inputFormat=result["inputFormat"],
        inputSubtype=result["inputSubtype"],
        outputFormat=result["outputFormat"],
        outputSubtype=result["outputSubtype"],
        settings=settings,
        controls={k: v for k, v in options.items() if k != "lead_in"},
        leadInSeconds=options.get("lead_in", lead_in_seconds(settings)),
        inputLevelDb=before,
        outputLevelDb=after,
        levelChangeDb=after - before if before is not None and after is not None else None,
        host=result["host"],
        warnings=result["warnings"],
    )
    return record


def skipped_record(planned: PlannedFile) -> Dict[str, Any]:
    return {"input": planned.input, "output": planned.output, "status": "skipped", "ok": False,
            "reason": f"'{planned.output}' exists and is kept"}


def stopped_record(planned: PlannedFile) -> Dict[str, Any]:
    return {"input": planned.input, "output": planned.output, "status": "stopped", "ok": False,
            "reason": "the run was stopped before this file was done"}


def totals(records: List[Dict[str, Any]], wall_seconds: float) -> Dict[str, Any]:
    done = [r for r in records if r["status"] == "done"]
    audio = sum(r["durationSeconds"] for r in done)
    return {
        "files": len(records),
        "done": len(done),
        "failed": sum(r["status"] == "failed" for r in records),
        "skipped": sum(r["status"] == "skipped" for r in records),
        "stopped": sum(r["status"] == "stopped" for r in records),
        "audioSeconds": audio,
        "channelSeconds": sum(r["durationSeconds"] * r["channels"] for r in done),
        "processingSeconds": sum(r["elapsedSeconds"] for r in done),
        "wallSeconds": wall_seconds,
        "speed": audio / wall_seconds if wall_seconds > 0 else None,
    }


def _plain(value: Any) -> Any:
    """A control value of another type (a numpy number, say) as JSON takes it."""
    return value.item() if hasattr(value, "item") else str(value)


def write_summary(path: str, records: List[Dict[str, Any]], wall_seconds: float,
                  version: str) -> None:
    """The JSON summary to path ("-": standard output), written beside it first and renamed
    into place complete."""
    summary = {"version": version, "files": records, "totals": totals(records, wall_seconds),
               "ok": not any(r["status"] in ("failed", "stopped") for r in records)}
    text = json.dumps(summary, indent=2, allow_nan=False, default=_plain) + "\n"
    if path == "-":
        sys.stdout.write(text)
        sys.stdout.flush()
        return
    temporary = temporary_path(path)
    try:
        with open(temporary, "x") as stream:
            stream.write(text)
        os.replace(temporary, path)
    finally:
        if os.path.lexists(temporary):
            os.unlink(temporary)
