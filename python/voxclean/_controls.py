"""The effect's controls for Python: their description (controls()), finding one by label, symbol
or id, checking a value against the catalogue's limits, and setting it on an effect with the
warnings and errors a user needs."""

from __future__ import annotations

import difflib
import functools
import math
import numbers
import re
import warnings
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

from . import _voxclean
from ._errors import InvalidValueError, StreamStateError, UnknownNameError, VoxCleanWarning

ControlName = Union[str, int]

_HISTORY_BASE_LABEL = "PSD Est History Len"
_CHANNEL_CONTROL = 13
_SPEECH_MODEL_CONTROL = 5
_FIXED_BIAS_CONTROL = 10

_CATALOGUE: Tuple[Dict[str, Any], ...] = tuple(_voxclean.catalogue())
_BY_ID: Dict[int, Dict[str, Any]] = {info["id"]: info for info in _CATALOGUE}


def _label_of(info: Dict[str, Any]) -> str:
    """The label; the history length's without its range of frames; a hidden control's symbol."""
    if info["label"] is not None:
        return info["label"]
    return _HISTORY_BASE_LABEL if info["id"] == _voxclean.HISTORY_CONTROL else info["symbol"]


def _kind_of(info: Dict[str, Any]) -> str:
    form, presentation = info["form"], info["presentation"]
    if form == "double":
        return "number"
    if form == "int":
        return "list" if info["entries"] else "integer"
    if form == "switch":
        return "button" if presentation == "button" else "switch"
    return {"triple": "triple", "bands": "bands", "band_ints": "band_frequencies", "count": "count"}[
        form
    ]


@dataclass(frozen=True)
class Control:
    """One control of the effect, as voxclean.controls() describes it.

    Attributes:
        id: the control's id (a stable number; also a name for it).
        label: its label on the effect's panel, e.g. "Gain Out [dB]" (the history length's is
            "PSD Est History Len"; the panel adds the useful range of frames); a control the
            panel does not show has its symbol for a label.
        symbol: its name for Python keywords, e.g. "gain_out_db"; a triple's values have their
            own symbols (components).
        kind: "number", "integer", "list" (one of entries), "switch" (on/off), "button" (pressed
            with a true value), "triple" (frequency, gain in dB, order), "bands" (30 band gains
            in dB), "band_frequencies" or "count" (how often the effect did something; both read
            only).
        range: the lowest and highest value the effect takes for a number or an integer, else
            None (a triple's are in component_ranges).
        entries: a list's entries as (text, value); a value is set by either.
        default: the effect's own default at the sample rate asked for, which
            settings="defaults" gives; the bindings start from the "speech" set instead.
        components: a triple's value symbols (frequency, gain, order), else ().
        component_ranges: the range of each of a triple's values at the sample rate asked for.
        rebuilds: whether a change builds the engine again (made between streams only).
        shown: whether the effect's panel shows it (the others are set by symbol or id only).
        read_only: whether it cannot be set here ("Num Channel" follows the channels).
    """

    id: int
    label: str
    symbol: str
    kind: str
    range: Optional[Tuple[float, float]]
    entries: Tuple[Tuple[str, int], ...]
    default: Any
    components: Tuple[str, ...]
    component_ranges: Tuple[Tuple[float, float], ...]
    rebuilds: bool
    shown: bool
    read_only: bool


@functools.lru_cache(maxsize=16)
def _controls_at(sample_rate: int) -> Tuple[Control, ...]:
    effect = _voxclean.Effect(sample_rate, 2)
    result = []
    for info in _CATALOGUE:
        kind = _kind_of(info)
        numeric = kind in ("number", "integer")
        result.append(
            Control(
                id=info["id"],
                label=_label_of(info),
                symbol=info["symbol"],
                kind=kind,
                range=tuple(info["limits"]) if numeric else None,
                entries=tuple((text, value) for text, value in info["entries"]),
                default=_public_value(info, effect.get_value(info["id"])),
                components=tuple(symbol for symbol, _ in info["components"]),
                component_ranges=tuple(
                    _voxclean.limits(info["id"], k, sample_rate) for k in range(len(info["components"]))
                ),
                rebuilds=_rebuilds(info, -1),
                shown=info["shown"],
                read_only=kind in ("band_frequencies", "count") or info["id"] == _CHANNEL_CONTROL,
            )
        )
    return tuple(result)


def controls(sample_rate: int = 48000) -> Tuple[Control, ...]:
    """Every control of the effect, those its panel shows first, each with its id, label, symbol,
    kind, range, entries and default.

    The defaults are the effect's own at sample_rate (the frame size, the history and the low
    shelf's frequency follow the rate). voxclean's Denoiser and denoise() start from the "speech"
    settings set instead (settings="defaults" gives these).
    """
    from ._audio import check_sample_rate

    return _controls_at(check_sample_rate(sample_rate))


def _rebuilds(info: Dict[str, Any], component: int) -> bool:
    if info["components"]:
        if component >= 0:
            return bool(info["components"][component][1])
        return any(rebuilds for _, rebuilds in info["components"])
    return bool(info["rebuilds"])


def _public_value(info: Dict[str, Any], value: Any) -> Any:
    """A value as Python code reads it: a list by its entry's text, a switch as a bool, a triple's
    order as an int."""
    kind = _kind_of(info)
    if kind == "list":
        for text, entry in info["entries"]:
            if entry == value:
                return text
        return value
    if kind == "switch":
        return bool(value)
    if kind == "triple":
        return (value[0], value[1], int(value[2]))
    return value


# ---- Finding a control by name

def _normalised(text: str) -> str:
    return " ".join(text.lower().split())


def _names() -> List[Tuple[str, Dict[str, Any], int]]:
    """(normalised name, control, component) for every label and symbol."""
    names = []
    for info in _CATALOGUE:
        names.append((_normalised(_label_of(info)), info, -1))
        names.append((info["symbol"].lower(), info, -1))
        for k, (symbol, _) in enumerate(info["components"]):
            names.append((symbol.lower(), info, k))
    return names


_NAMES = _names()


def resolve(name: ControlName) -> Tuple[Dict[str, Any], int]:
    """The control that name stands for, and which value of a triple (-1: the whole control).

    A name is an id (an int), a symbol ("gain_out_db", "hp_freq"), a label in any letter case
    ("Gain Out [dB]"), or the start of exactly one label or symbol ("gain out").
    """
    if isinstance(name, bool) or not isinstance(name, (str, numbers.Integral)):
        raise UnknownNameError(
            f"a control is named by its label, symbol (str) or id (int), not {name!r}"
        )
    if isinstance(name, numbers.Integral):
        info = _BY_ID.get(int(name))
        if info is None:
            raise UnknownNameError(
                f"no control has the id {int(name)} (voxclean.controls() lists them)"
            )
        return info, -1
    wanted = _normalised(name)
    # The history length's label carries the range of frames at the frame size in use.
    wanted = re.sub(r"^(psd est history len) \(\d+ - \d+\)$", r"\1", wanted)
    if wanted.isdigit():
        return resolve(int(wanted))
    exact = {(id(info), k): (info, k) for text, info, k in _NAMES if text == wanted}
    if len(exact) == 1:
        return next(iter(exact.values()))
    started = {(id(info), k): (info, k) for text, info, k in _NAMES if wanted and text.startswith(wanted)}
    if len(started) == 1:
        return next(iter(started.values()))
    if len(started) > 1:
        candidates = ", ".join(_display(info, k) for info, k in started.values())
        raise UnknownNameError(f"the control name {name!r} is ambiguous: it may be {candidates}")
    close = difflib.get_close_matches(wanted, [text for text, _, _ in _NAMES], n=4, cutoff=0.6)
    known = {}
    for text in close:
        for other, info, k in _NAMES:
            if other == text:
                known[(id(info), k)] = _display(info, k)
    hint = f"; did you mean {', '.join(known.values())}?" if known else ""
    raise UnknownNameError(
        f"no control is named {name!r}{hint} (voxclean.controls() lists every control)"
    )


def _display(info: Dict[str, Any], component: int) -> str:
    if component >= 0:
        return f"{info['components'][component][0]!r} (of \"{_label_of(info)}\")"
    return f"\"{_label_of(info)}\" ({info['symbol']!r})"


def describe(info: Dict[str, Any], component: int = -1) -> str:
    """The control as a message names it."""
    if component >= 0:
        return f"\"{_label_of(info)}\" {info['components'][component][0]}"
    return f"\"{_label_of(info)}\""


# ---- Values

def _parse_value(text: str) -> Any:
    if "," in text:
        return tuple(_parse_value(part) for part in text.split(","))
    for convert in (int, float):
        try:
            return convert(text)
        except ValueError:
            pass
    return text


def parse_settings(settings: Sequence[str]) -> Dict[str, Any]:
    """Command-line --set NAME=VALUE texts as controls for denoise(): numbers as numbers, "f,g,o"
    as a triple, other words (a list's entry, on/off) as text, in order. Raises ValueError for a
    text without NAME=VALUE."""
    controls: Dict[str, Any] = {}
    for setting in settings:
        name, equals, value = setting.partition("=")
        if not equals or not name or not value:
            raise ValueError(f"--set needs NAME=VALUE, not {setting!r}")
        controls[name] = _parse_value(value)
    return controls


_COMPONENT_NAMES = ("frequency", "gain", "order")


def _bounds_text(lowest: float, highest: float) -> str:
    def number(x: float) -> str:
        return f"{x:g}"

    if math.isinf(highest):
        return f"at least {number(lowest)}"
    return f"from {number(lowest)} to {number(highest)}"


def _real(info: Dict[str, Any], component: int, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise InvalidValueError(f"{describe(info, component)} takes a number, not {value!r}")
    number = float(value)
    if not math.isfinite(number):
        raise InvalidValueError(f"{describe(info, component)} takes a finite number, not {value!r}")
    return number


def _integer(info: Dict[str, Any], component: int, value: Any) -> int:
    number = _real(info, component, value)
    if number != int(number):
        raise InvalidValueError(f"{describe(info, component)} takes an integer, not {value!r}")
    return int(number)


def _within(info: Dict[str, Any], component: int, number: float, lowest: float, highest: float) -> None:
    if not lowest <= number <= highest:
        raise InvalidValueError(
            f"{describe(info, component)} {number:g} is out of range: it takes "
            f"{_bounds_text(lowest, highest)}"
        )


def _list_value(info: Dict[str, Any], value: Any) -> int:
    entries = info["entries"]
    listing = ", ".join(f"\"{text}\" ({entry})" for text, entry in entries)
    if isinstance(value, str):
        wanted = _normalised(value)
        matches = [entry for text, entry in entries if _normalised(text) == wanted]
        if not matches:
            matches = [entry for text, entry in entries if _normalised(text).startswith(wanted)]
        if not matches:
            matches = [entry for text, entry in entries if wanted and wanted in _normalised(text)]
        if len(matches) == 1:
            return matches[0]
        if len(matches) > 1:
            raise InvalidValueError(f"{describe(info)} {value!r} is ambiguous: one of {listing}")
    elif isinstance(value, numbers.Integral) and not isinstance(value, bool):
        if any(entry == value for _, entry in entries):
            return int(value)
    raise InvalidValueError(f"{describe(info)} takes one of {listing}, not {value!r}")


def _switch_value(info: Dict[str, Any], value: Any) -> int:
    if isinstance(value, str):
        word = value.strip().lower()
        if word in ("on", "yes", "true", "1"):
            return 1
        if word in ("off", "no", "false", "0"):
            return 0
    elif isinstance(value, numbers.Integral) and int(value) in (0, 1):
        return int(value)
    raise InvalidValueError(f"{describe(info)} takes True or False (on or off), not {value!r}")


def _sequence(info: Dict[str, Any], value: Any, count: int) -> Sequence[Any]:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != count:
        raise InvalidValueError(f"{describe(info)} takes {count} numbers, not {value!r}")
    return list(value)


def _triple_value(info: Dict[str, Any], values: Sequence[Any], sample_rate: int) -> List[float]:
    result = []
    for k, value in enumerate(values):
        lowest, highest = _voxclean.limits(info["id"], k, sample_rate)
        number = _integer(info, k, value) if k == 2 else _real(info, k, value)
        _within(info, k, number, lowest, highest)
        result.append(float(number))
    return result


def coerce(info: Dict[str, Any], component: int, value: Any, sample_rate: int, current: Any) -> Any:
    """The value in the form the compiled effect takes, checked against the catalogue's limits;
    raises InvalidValueError with the range or the entries when the effect does not take it."""
    kind = _kind_of(info)
    if kind == "number":
        number = _real(info, component, value)
        _within(info, component, number, *info["limits"])
        return number
    if kind == "integer":
        number = _integer(info, component, value)
        _within(info, component, number, *info["limits"])
        return number
    if kind == "list":
        return _list_value(info, value)
    if kind in ("switch", "button"):
        return _switch_value(info, value)
    if kind == "triple":
        if component >= 0:
            values = list(current)
            values[component] = value
        else:
            values = _sequence(info, value, 3)
        return _triple_value(info, values, sample_rate)
    if kind == "bands":
        numbers_ = [_real(info, component, v) for v in _sequence(info, value, len(current))]
        for number in numbers_:
            _within(info, component, number, *info["limits"])
        return numbers_
    return list(_sequence(info, value, len(current)))


def _enabled_hint(info: Dict[str, Any]) -> str:
    rule = info["enabled"]
    if rule == "user_speech_model":
        return "it takes a value only while \"Speech Model\" is \"Super-Gaussian (user set)\"; set speech_model first"
    if rule == "fixed_bias":
        return "it takes a value only while fixed_bias is 1"
    if rule == "adaptive_bias":
        return "it takes a value only while fixed_bias is 0"
    return "it is disabled"


def current_value(effect: Any, info: Dict[str, Any], component: int = -1) -> Any:
    """The control's value as Python code reads it (a triple's value alone for a component)."""
    value = _public_value(info, effect.get_value(info["id"]))
    return value[component] if component >= 0 else value


def set_control(effect: Any, name: ControlName, value: Any, *, mid_stream: bool) -> bool:
    """Sets one control of a compiled effect, as the effect's panel would: checks the name and the
    value first (nothing changes when they are wrong), leaves an equal value as it is, refuses a
    change that rebuilds the engine while mid_stream, and warns when the effect takes another
    value than asked. Returns whether the engine was rebuilt (the caller starts a new stream)."""
    info, component = resolve(name)
    kind = _kind_of(info)
    raw = effect.get_value(info["id"])
    if kind == "button":
        pressed = _switch_value(info, value)
        if not pressed:
            return False
        if mid_stream:
            raise StreamStateError(
                f"{describe(info)} rebuilds the engine: press it between streams "
                "(call flush() or reset() first)"
            )
        effect.set_value(info["id"], 1)
        return True
    if kind == "count":
        raise InvalidValueError(f"{describe(info)} is read only (a count the effect keeps)")
    asked = coerce(info, component, value, effect.sample_rate, raw)
    unchanged = _as_list(asked) == _as_list(raw)
    if unchanged:
        return False
    if kind == "band_frequencies":
        raise InvalidValueError(f"{describe(info)} is read only (the bands' nominal frequencies)")
    if info["id"] == _CHANNEL_CONTROL:
        raise InvalidValueError(
            f"{describe(info)} cannot be set: it follows the channels of the recording or the "
            "Denoiser (make a new Denoiser for another channel count)"
        )
    if not effect.enabled(info["id"]):
        raise InvalidValueError(f"{describe(info, component)} is disabled: {_enabled_hint(info)}")
    rebuilds = _rebuilds_change(info, component, asked, raw)
    if rebuilds and mid_stream:
        raise StreamStateError(
            f"changing {describe(info, component)} rebuilds the engine: change it between streams "
            "(call flush() or reset() first)"
        )
    effect.set_value(info["id"], asked)
    taken = effect.get_value(info["id"])
    if _as_list(taken) != _as_list(asked):
        warnings.warn(_taken_otherwise(info, asked, taken), VoxCleanWarning, stacklevel=3)
    return rebuilds


def _rebuilds_change(info: Dict[str, Any], component: int, asked: Any, raw: Any) -> bool:
    if info["components"]:
        return any(
            rebuilds and asked[k] != raw[k] for k, (_, rebuilds) in enumerate(info["components"])
        )
    return _rebuilds(info, component)


def _as_list(value: Any) -> List[Any]:
    return list(value) if isinstance(value, (list, tuple)) else [value]


def _taken_otherwise(info: Dict[str, Any], asked: Any, taken: Any) -> str:
    shown_asked = _public_value(info, asked if not isinstance(asked, list) else tuple(asked))
    shown_taken = _public_value(info, taken)
    reason = "it is beyond the effect's own limits"
    if info["id"] == _voxclean.FRAME_SIZE_CONTROL:
        reason = (
            f"the internal frame is a power of two from {_voxclean.MIN_FRAME_SIZE} to "
            f"{_voxclean.MAX_FRAME_SIZE}"
        )
    return f"{describe(info)} {shown_asked} was taken by the effect as {shown_taken}: {reason}"


def warn_settings_applied(applied: Sequence[Tuple[int, float, float]]) -> None:
    """Warns of each value of a settings set that the effect took otherwise than the set asks."""
    for control_id, asked, taken in applied:
        if asked != taken:
            info = _BY_ID[control_id]
            warnings.warn(_taken_otherwise(info, asked, taken), VoxCleanWarning, stacklevel=4)


# The order of values(): the sizes first, as a set applies them, then the controls that enable
# others, so that the values can be applied again in their order (Denoiser(..., **values)).
_FIRST_IN_VALUES = (_voxclean.FRAME_SIZE_CONTROL, _voxclean.HISTORY_CONTROL, _SPEECH_MODEL_CONTROL,
                    _FIXED_BIAS_CONTROL)


def values_of(effect: Any) -> Dict[str, Any]:
    """The value of every control that is enabled now, by symbol (push buttons have none; a
    disabled control's value does not act): the sizes first, then the controls that enable
    others, then the rest in the catalogue's order."""
    ordered = [_BY_ID[i] for i in _FIRST_IN_VALUES]
    ordered += [info for info in _CATALOGUE if info["id"] not in _FIRST_IN_VALUES]
    return {
        info["symbol"]: current_value(effect, info)
        for info in ordered
        if _kind_of(info) not in ("button", "count") and effect.enabled(info["id"])
    }
