// GCC's __builtin_shuffle for the two-lane double vectors of the FFT, for clang, which has only
// __builtin_shufflevector with constant lane numbers. Included ahead of the effect's sources in
// the clang builds of this folder; a source that no longer uses it is unaffected.
#pragma once

#if defined(__clang__)
namespace gcc_vector_compat {
typedef double v2d __attribute__((vector_size(16)));
typedef long long v2i __attribute__((vector_size(16)));
}  // namespace gcc_vector_compat

inline gcc_vector_compat::v2d __builtin_shuffle(gcc_vector_compat::v2d a, gcc_vector_compat::v2d b,
                                                gcc_vector_compat::v2i lanes) {
  gcc_vector_compat::v2d result;
  for (int i = 0; i < 2; ++i) result[i] = lanes[i] < 2 ? a[lanes[i] & 1] : b[lanes[i] & 1];
  return result;
}

inline gcc_vector_compat::v2d __builtin_shuffle(gcc_vector_compat::v2d a,
                                                gcc_vector_compat::v2i lanes) {
  gcc_vector_compat::v2d result;
  for (int i = 0; i < 2; ++i) result[i] = a[lanes[i] & 1];
  return result;
}
#endif
