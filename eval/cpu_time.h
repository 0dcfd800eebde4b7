// The processor time of the calling thread, for the speed of a denoiser run in this process.
#pragma once

#include <ctime>

inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}
