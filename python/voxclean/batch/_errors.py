"""The error of a batch that cannot start."""

from .._errors import VoxCleanError


class BatchError(VoxCleanError):
    """A batch that cannot start as asked: a conflict between its files, an output folder that is
    a file, an unreadable folder, settings the effect does not take, no scheduler at the address
    given, workers without voxclean. Nothing has been written when it is raised."""
