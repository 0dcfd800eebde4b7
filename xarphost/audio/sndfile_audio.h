// The libsndfile back end, in builds that have the library (VOXCLEAN_HAVE_SNDFILE).
#pragma once

#include <memory>
#include <string>

#include "xarphost/audio/audio_file.h"

#if VOXCLEAN_HAVE_SNDFILE
std::unique_ptr<AudioReader> OpenSndfileReader(const std::string& path);
std::unique_ptr<AudioWriter> OpenSndfileWriter(const std::string& path, const AudioInfo& info,
                                               ExistingTarget existing);
// The names of the major formats that the library reads, as it gives them ("WAV", "FLAC",
// "MPEG-1/2 Audio" ...); empty when it cannot be loaded.
std::string SndfileFormatNames();
#endif
