// "Algorithm Reset": brings the algorithm settings to a fixed set of values. Each value goes
// through the same handler as its control, so only the values that change are notified.
#include <algorithm>
#include <cmath>

#include "engine/int_conversion.h"
#include "host/plug_in.h"

namespace {

// The internal frame size of the reset, chosen from the sample rate. It differs from the one of
// construction at 16000 Hz (512, not 256) and 32000 Hz (1024, not 512).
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

int32_t PlugIn::AlgorithmReset() {
  auto setDouble = [this](int32_t id, double value) { SetControlValue(id, &value); };
  auto setInt = [this](int32_t id, int32_t value) { SetControlValue(id, &value); };

  // 1.
  ResizeEngine(ResetFrameSize(sampleRate));
  // 2 to 4. The linear shape value takes the value of alpha SNR; the exponent is kept.
  setDouble(1, 0.97);
  setDouble(20, 0.98);
  setDouble(2, 0.97);
  // 5. The internal frames in 1.5 s for the new N, limited to 1..500 before it is applied as
  // control 4 (whose equality test sees the limited value, so a history already at 500 stays).
  const double frames = std::ceil(1.5 * sampleRate / internalFrameSize + 0.5);
  setInt(4, std::clamp(TruncateToInt32(frames), kMinHistory, kMaxHistory));
  // 6. The Rayleigh model fixes no shape values.
  setInt(5, MODEL_MAP_RAYLEIGH);
  // 7 to 14.
  setDouble(7, 0.0);
  setDouble(21, 0.0);
  setDouble(12, 32.0);
  setInt(19, 100);
  setInt(14, 100);
  setDouble(18, -30.0);
  setDouble(22, 1.0);
  setDouble(9, 1.5);
  // 15.
  ResetState();
  return 0;
}
