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

// How a recording starts and how loud it is.
enum class RecordingForm {
  Standard,        // a second of noise alone first
  SpeechFirst,     // speech from 0.1 s on
  Quiet,           // a quiet room: speech peaks at -20 to -30 dBFS, noise at -55 to -75 dBFS
  LeadingSilence,  // 1 to 4 s of digital silence first, then as Standard
  LowRumble,       // as Standard, with brown or car noise
};
constexpr RecordingForm kRecordingForms[] = {RecordingForm::Standard, RecordingForm::SpeechFirst,
                                             RecordingForm::Quiet, RecordingForm::LeadingSilence,
                                             RecordingForm::LowRumble};
const char* FormName(RecordingForm form);

struct MixPlan {
  int32_t sampleRate = 16000;
  int channels = 2;
  NoiseKind noise = NoiseKind::White;
  double snrDb = 10;     // active speech power over noise power, per channel
  double seconds = 9.0;  // at least this long
  RecordingForm form = RecordingForm::Standard;
};

struct Mixture {
  MixPlan plan;
  Audio clean;  // what each channel would have picked up without noise
  Audio noisy;
  // 1 for samples where no channel has speech (with a margin of 30 ms around every utterance)
  // and the noise plays (not in leading digital silence).
  std::vector<uint8_t> pause;
  size_t soundStart = 0;                // the first sample after the leading digital silence
  std::vector<std::string> utterances;  // names, in order
};

struct Utterance {
  std::string name;
  std::vector<double> samples;  // mono, at the mixture's rate
};

// Lays utterances from corpus one after another after a second of noise only (0.1 s for
// SpeechFirst), with pauses of 0.3 to 1.2 s between them and levels within ±3 dB, until
// plan.seconds are filled; then the form's level or leading silence.
Mixture MakeMixture(const std::vector<Utterance>& corpus, const MixPlan& plan,
                    RandomSource& random);
