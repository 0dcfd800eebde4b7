"""The exceptions and the warning of voxclean: one base class, subclasses that are also the
built-in exceptions Python code expects for the same mistakes."""


class VoxCleanError(Exception):
    """Base class of every error that voxclean raises on purpose."""


class UnknownNameError(VoxCleanError, KeyError):
    """A control or settings set name that is unknown or ambiguous (also a KeyError); the message
    lists the candidates."""

    def __str__(self) -> str:
        # KeyError shows its argument's repr; the message reads better as it is.
        return str(self.args[0]) if self.args else ""


class InvalidValueError(VoxCleanError, ValueError):
    """A control value the effect does not take: of the wrong kind, out of range (the range is in
    the message), or for a control that is disabled or read only (also a ValueError)."""


class AudioError(VoxCleanError, ValueError):
    """Samples VoxClean cannot take as they are: integer or complex samples, more than two
    dimensions, 0 or more than 64 channels, a layout it cannot be sure of, a chunk that does not
    fit its Denoiser (also a ValueError). The message says how to fix it."""


class StreamStateError(VoxCleanError, RuntimeError):
    """A call that does not fit the state of the stream: a change that rebuilds the engine in the
    middle of a stream (flush() or reset() first) (also a RuntimeError)."""


class ConcurrentUseError(StreamStateError):
    """A Denoiser called from a second thread while a call of another thread runs: give each thread
    a Denoiser of its own."""


class EffectStorageError(VoxCleanError, MemoryError):
    """The effect could not have the storage its settings need (also a MemoryError)."""


class VoxCleanWarning(UserWarning):
    """The effect took a value otherwise than it was asked (a frame size rounded up to a power of
    two, say), or took samples that are not finite as silence."""


class OutputExistsError(VoxCleanError, FileExistsError):
    """An output file exists and was not to be replaced, or is the input (also a
    FileExistsError)."""
