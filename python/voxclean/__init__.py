"""VoxClean in Python: removes stationary background noise from speech on 1 to 64 channels, with
the same engine, controls and named settings as the effect's other bindings (xarphost, the LV2
plug-in), sample for sample.

    import soundfile, voxclean
    audio, rate = soundfile.read("noisy.wav")
    cleaned = voxclean.denoise(audio, rate)          # settings="speech"

denoise() takes a whole recording and returns it lined up with the input; Denoiser streams
chunks with the state carried from chunk to chunk; denoise_file() cleans a file into a new one
in the input's format. Both start from the "speech" settings set, since the effect's own
defaults harm speech; settings="defaults" gives those. controls() and settings_sets() describe
what can be set.
"""

from ._controls import Control, controls
from ._denoise import Denoiser, denoise
from ._errors import (
    AudioError,
    ConcurrentUseError,
    EffectStorageError,
    InvalidValueError,
    OutputExistsError,
    StreamStateError,
    UnknownNameError,
    VoxCleanError,
    VoxCleanWarning,
)
from ._files import FileReport, denoise_file
from ._settings import SettingsSet, settings_sets

__version__ = "0.1.0"

__all__ = [
    "AudioError",
    "ConcurrentUseError",
    "Control",
    "Denoiser",
    "EffectStorageError",
    "FileReport",
    "InvalidValueError",
    "OutputExistsError",
    "SettingsSet",
    "StreamStateError",
    "UnknownNameError",
    "VoxCleanError",
    "VoxCleanWarning",
    "controls",
    "denoise",
    "denoise_file",
    "settings_sets",
]
