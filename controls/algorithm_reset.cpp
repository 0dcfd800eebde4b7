// "Algorithm Reset", which brings the algorithm settings to a fixed set of values, and the
// changes of the frame size and sample rate that it and the binding make.
#include <algorithm>
#include <cmath>

#include "controls/controls.h"
#include "engine/int_conversion.h"

namespace {

// The internal frame size of the reset, chosen from the sample rate. It differs from the one of
// a new engine at 16000 Hz (512, not 256) and 32000 Hz (1024, not 512).
int32_t ResetFrameSize(int32_t rate) {
  switch (rate) {
    case 16000:
      return 512;
    case 32000:
    case 44100:
    case 48000:
      return 1024;
    default:
      return 256;
  }
}

}  // namespace

int32_t Controls::SetFrameSize(int32_t requested) {
  const int32_t limit = maxFrameSize >= kMaxFrameSize ? kMaxFrameSize : maxFrameSize;
  // The test is made on the request itself, before it is limited.
  if (requested == engine_.settings.internalFrameSize) return 0;
  int32_t size = requested;
  if (size > limit) size = limit;
  if (size < kMinFrameSize) size = kMinFrameSize;
  int32_t newSize = 1;
  while (newSize < size) newSize *= 2;
  engine_.Resize(newSize);
  observer_.LabelChanged(4, Label(4).c_str());
  observer_.ValueChanged(0);
  return 0;
}

void Controls::SetSampleRate(int32_t rate) {
  engine_.SetSampleRate(rate);
  observer_.LabelChanged(4, Label(4).c_str());
}

int32_t Controls::AlgorithmReset() {
  const EngineSettings& s = engine_.settings;
  SetFrameSize(ResetFrameSize(s.sampleRate));
  // The linear shape value takes the value of alpha SNR; the exponent is kept.
  SetDouble(1, 0.97);
  SetDouble(20, 0.98);
  SetDouble(2, 0.97);
  // The internal frames in 1.5 s for the new N, limited to 1..500 before it is applied as
  // control 4 (whose equality test sees the limited value, so a history already at 500 stays).
  const double frames = std::ceil(1.5 * s.sampleRate / s.internalFrameSize + 0.5);
  SetInt(4, std::clamp(TruncateToInt32(frames), kMinHistory, kMaxHistory));
  // The Rayleigh model fixes no shape values.
  SetInt(5, MODEL_MAP_RAYLEIGH);
  SetDouble(7, 0.0);
  SetDouble(21, 0.0);
  SetDouble(12, 32.0);
  SetInt(19, 100);
  SetInt(14, 100);
  SetDouble(18, -30.0);
  SetDouble(22, 1.0);
  SetDouble(9, 1.5);
  engine_.Reset();
  return 0;
}
