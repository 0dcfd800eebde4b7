// A noisy multichannel recording made from clean utterances: one talker picked up by every
// channel with a small delay and gain of its own, stationary noise of one kind added to every
// channel independently at a given SNR. The clean channels and the speech pauses are kept for
// the measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eval/noise.h"
#include "eval/random_source.h"
#include "eval/wav_io.h"

struct MixPlan {
  int32_t sampleRate = 16000;
  int channels = 2;
  NoiseKind noise = NoiseKind::White;
  double snrDb = 10;     // active speech power over noise power, per channel
  double seconds = 9.0;  // at least this long
};

struct Mixture {
  MixPlan plan;
  Audio clean;  // what each channel would have picked up without noise
  Audio noisy;
  // 1 for samples where no channel has speech (with a margin of 30 ms around every utterance).
  std::vector<uint8_t> pause;
  std::vector<std::string> utterances;  // names, in order
};

struct Utterance {
  std::string name;
  std::vector<double> samples;  // mono, at the mixture's rate
};

// Lays utterances from corpus one after another after a second of noise only, with pauses of
// 0.3 to 1.2 s between them and levels within ±3 dB, until plan.seconds are filled.
Mixture MakeMixture(const std::vector<Utterance>& corpus, const MixPlan& plan,
                    RandomSource& random);
