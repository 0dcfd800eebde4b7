// Streams a tone through the effect of an embedded VoxClean tree in bypass; fails unless it comes
// out unchanged, the effect's latency later.
#include <cmath>
#include <cstdio>
#include <vector>

#include "binding/settings_sets.h"
#include "binding/streaming_effect.h"

int main() {
  StreamingEffect effect(48000, 2);
  if (!effect.Allocate()) return 1;
  effect.controls().SetNumber(8, 1);   // "Bypass"
  effect.controls().SetNumber(24, 2);  // "Shelving Position": "Bypass"
  if (!effect.Start()) return 1;
  std::vector<float> tone(48000), left(48000), right(48000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * i);
  const float* in[] = {tone.data(), tone.data()};
  float* out[] = {left.data(), right.data()};
  effect.Run(in, out, static_cast<uint32_t>(tone.size()));
  const size_t latency = static_cast<size_t>(effect.Latency());
  // From the third internal frame on: the first ones are shaped by the start of the stream.
  for (size_t i = latency + 2 * 1024; i < tone.size(); ++i)
    if (left[i] != tone[i - latency] || right[i] != tone[i - latency]) return 1;
  std::printf("embedded: latency %zu, %zu named sets, the tone passes in bypass\n", latency,
              SettingsSets().size());
  return 0;
}
