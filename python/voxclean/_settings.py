"""The named settings sets for Python, and making a compiled effect with a set and controls
applied in the order every binding uses: the set (frame size, history, then its values), then
each control in the order given."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Dict, Mapping, Optional, Tuple

from . import _voxclean
from ._controls import _BY_ID, _label_of, _public_value, set_control, warn_settings_applied
from ._errors import EffectStorageError, UnknownNameError

DEFAULTS = "defaults"
SPEECH = "speech"


@dataclass(frozen=True)
class SettingsSet:
    """A named settings set: ready-made control values for a kind of recording, the same as
    xarphost's --settings NAME and the LV2 plug-in's presets.

    Attributes:
        name: "speech", "speech-strong", ...
        description: what it is for.
        frame_sizes: "Internal FrameSize (pot2)" by sample rate; other rates take the effect's
            own size for the rate.
        history_seconds: the noise estimate's history ("PSD Est History Len") in seconds.
        values: the control values applied after the frame size and the history, in order, as
            (label, value) (a list control's value by its entry's text).
        changes: what the set's last change was and why ("" if none).
        lead_in_seconds: the lead-in of denoise() and denoise_file(): the effect first learns
            the noise on this much of the recording's sound (time-reversed) before the output
            begins, as xarphost process does with the set; a Denoiser streams and has none.
    """

    name: str
    description: str
    frame_sizes: Dict[int, int]
    history_seconds: float
    values: Tuple[Tuple[str, Any], ...]
    changes: str
    lead_in_seconds: float = 0.0


def settings_sets() -> Tuple[SettingsSet, ...]:
    """Every named settings set, in the order xarphost lists them. settings="defaults" (no set)
    gives the effect's own defaults instead."""
    result = []
    for data in _voxclean.settings_sets():
        values = tuple(
            (_label_of(_BY_ID[control_id]), _public_value(_BY_ID[control_id], _typed(control_id, value)))
            for control_id, value in data["values"]
        )
        result.append(
            SettingsSet(
                name=data["name"],
                description=data["description"],
                frame_sizes=dict(data["frame_sizes"]),
                history_seconds=data["history_seconds"],
                values=values,
                changes=data["changes"],
                lead_in_seconds=data["lead_in_seconds"],
            )
        )
    return tuple(result)


def _typed(control_id: int, value: float) -> Any:
    return value if _BY_ID[control_id]["form"] == "double" else int(value)


_NAMES: Tuple[str, ...] = tuple(data["name"] for data in _voxclean.settings_sets()) + (DEFAULTS,)


def settings_names() -> Tuple[str, ...]:
    """The names settings= takes: every set's, and "defaults"."""
    return _NAMES


def check_settings(settings: Optional[str]) -> str:
    """The settings name: a set's name, or "defaults" (None too) for the effect's own."""
    if settings is None:
        return DEFAULTS
    known = settings_names()
    if not isinstance(settings, str) or settings not in known:
        raise UnknownNameError(
            f"unknown settings set {settings!r} (known: {', '.join(known)})"
        )
    return settings


def new_effect(sample_rate: int, channels: int, settings: str = DEFAULTS) -> Any:
    """A compiled effect with the named set applied, its engine built once at the set's sizes,
    warning of any value taken otherwise."""
    try:
        effect = _voxclean.Effect(sample_rate, channels, "" if settings == DEFAULTS else settings)
        warn_settings_applied(effect.applied)
        return effect
    except MemoryError:
        raise EffectStorageError(
            f"the effect could not have the storage for {channels} channels at {sample_rate} Hz"
        ) from None


def start(effect: Any) -> None:
    try:
        effect.start()
    except MemoryError:
        raise EffectStorageError(
            f"the effect could not have the storage for an internal frame of "
            f"{effect.engine_frame_size} samples and its history on {effect.channels} channels"
        ) from None


def apply_settings(effect: Any, settings: str) -> None:
    """Applies the named set (nothing for "defaults"), warning of any value taken otherwise."""
    if settings == DEFAULTS:
        return
    warn_settings_applied(effect.apply_settings_set(settings))


def make_effect(sample_rate: int, channels: int, settings: str, controls: Mapping[str, Any]) -> Any:
    """A compiled effect with the set and then the controls applied, its stream started. Each
    name and value is checked as it is set; on the first mistake the new effect is dropped, so
    that nothing of the caller's has changed."""
    effect = new_effect(sample_rate, channels, settings)
    for name, value in controls.items():
        set_control(effect, name, value, mid_stream=False)
    start(effect)
    return effect


def lead_in_seconds(settings: str) -> float:
    """The lead-in of a whole recording with the named set (none with "defaults")."""
    for data in _voxclean.settings_sets():
        if data["name"] == settings:
            return float(data["lead_in_seconds"])
    return 0.0
