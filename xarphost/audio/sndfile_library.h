// libsndfile, loaded when a file first needs it rather than when the program starts: with the
// codec libraries it brings, loading it costs more than a short recording's whole processing,
// and most runs read and write WAV files with the built-in back end alone. In builds that have
// the library (VOXCLEAN_HAVE_SNDFILE).
//
// Thread safety: Sndfile() may be called from several threads at once; it loads the library
// once.
#pragma once

#if VOXCLEAN_HAVE_SNDFILE

#include <sndfile.h>

// The functions of libsndfile that the back end calls.
struct SndfileLibrary {
  decltype(&sf_open) open = nullptr;
  decltype(&sf_close) close = nullptr;
  decltype(&sf_readf_double) readfDouble = nullptr;
  decltype(&sf_writef_double) writefDouble = nullptr;
  decltype(&sf_command) command = nullptr;
  decltype(&sf_format_check) formatCheck = nullptr;
  decltype(&sf_error) error = nullptr;
  decltype(&sf_strerror) strerror = nullptr;
  decltype(&sf_error_number) errorNumber = nullptr;
};

// The library, loaded on the first call. Throws std::runtime_error saying why when it cannot be
// loaded; a later call tries again.
const SndfileLibrary& Sndfile();

#endif
