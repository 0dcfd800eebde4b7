// One running effect of the LV2 plug-in: the VoxClean signal path for a fixed sample rate and
// channel count (a StreamingEffect, which takes host blocks of any length), set up from an
// EffectSettings. Its delay is the engine's internal frame N plus the N of the buffering.
//
// Changes that rebuild buffers (PortRebuilds) are never made on a running EffectCore: the
// plug-in builds a new one off the audio thread and swaps it in. Every other change is applied
// to the running one by ApplyLive. Every other EffectCore made defers a frame that a host block
// completes to the next block (StreamingEffect::FrameTiming), so that instances started
// together do not all do their frames' work in the same block; ApplyLive first processes such
// a frame, which thus takes the settings it was completed with.
//
// Thread safety: Create and the destructor allocate and free (never on the audio thread);
// ApplyLive and Run allocate nothing, take no lock and call nothing outside the effect.
#pragma once

#include <cstdint>
#include <memory>

#include "binding/streaming_effect.h"
#include "lv2/effect_settings.h"

class EffectCore {
 public:
  // An effect at sampleRate for channels channels with settings (null: the effect's own defaults);
  // with algorithmReset, "Algorithm Reset" runs after the settings are made. Null when the
  // storage cannot be had.
  static std::unique_ptr<EffectCore> Create(int32_t sampleRate, int channels,
                                            const EffectSettings* settings, bool algorithmReset);
  // The effect's own settings at sampleRate for channels channels, as its controls read them back
  // (the frame size and history by rate); builds no engine.
  static EffectSettings OwnSettings(int32_t sampleRate, int channels);
  // The settings a new instance of the plug-in starts with: the start set (lv2/set_ports.h) over
  // the effect's own, as the ports' defaults in the description give them.
  static EffectSettings StartSettings(int32_t sampleRate, int channels);
  EffectCore(const EffectCore&) = delete;
  EffectCore& operator=(const EffectCore&) = delete;

  // The settings the effect runs with, as the ports and the state give them.
  const EffectSettings& Settings() const { return settings_; }
  int32_t FrameSize() const { return stream_.FrameSize(); }
  // The delay from input to output in samples: the engine's N plus the buffering's N.
  int32_t Latency() const { return stream_.Latency(); }
  // Samples of every channel passed since the effect was built.
  uint64_t Position() const { return stream_.Position(); }

  // Whether reaching ports from the current settings needs a new effect.
  bool NeedsRebuild(const PortValues& ports) const;
  // Makes every change towards target that needs no new effect (the ports that rebuild stay
  // as they are). Real-time safe.
  void ApplyLive(const PortValues& ports, const HiddenSettings& hidden);

  // Passes count samples of every channel through the effect. Real-time safe.
  void Run(const float* const* in, float* const* out, uint32_t count);

  // The value the effect holds for a control, for tests.
  double ReadControl(int32_t id, int component = 0) const;

 private:
  EffectCore(int32_t sampleRate, int channels);
  void ApplyPort(int index, const PortValues& ports);
  void ApplyShelf(int32_t controlId, const PortValues& ports);
  void ApplySpeechModel(const PortValues& ports);
  void ApplyHidden(const HiddenSettings& hidden);

  StreamingEffect stream_;
  Controls& controls_ = stream_.controls();
  EffectSettings settings_;
};
