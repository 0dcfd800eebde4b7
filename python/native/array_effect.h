// The effect of the Python binding: a StreamingEffect at full scale 1 that reads and writes
// arrays of samples in place, whatever their strides, float or double, a block at a time. A
// recording of one channel feeds both of the effect's two channels and takes channel 0 back, as
// xarphost does with a mono file.
//
// Two ways through it:
//  - Stream: blocks of any length, the output late by the StreamingEffect's latency (2N); Flush
//    hands out that tail and starts a new stream;
//  - Whole: one whole recording through the engine from the start of a stream, after the
//    lead-in of an offline binding (binding/lead_in.h; after it the leading digital silence is
//    given as such, not fed), the engine's latency (N) dropped and its tail flushed with
//    silence, as `xarphost process --align` does: the output lines up with the input sample for
//    sample.
// Both give the same samples (the engine sees the same frames at the same positions).
//
// Thread safety: none of the calls may overlap another on the same object; Busy() tells a caller
// that one is running. Separate objects share nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "binding/lead_in.h"
#include "binding/settings_application.h"
#include "binding/streaming_effect.h"

// A two-dimensional array of samples that the caller owns: sample (i, c) of frame i and channel c
// at data + i * frameStride + c * channelStride (strides in bytes, of any sign).
struct SampleArray {
  char* data = nullptr;
  ptrdiff_t frameStride = 0;
  ptrdiff_t channelStride = 0;
  int64_t frames = 0;
  int channels = 0;
  bool isFloat = false;  // float samples, else double
};

class ArrayEffect {
 public:
  // The effect at sampleRate for channels channels of the recording (1 to 64) with the named
  // set applied (null: the effect's own defaults), its engine built once at the set's sizes.
  // Throws std::bad_alloc when its storage cannot be had.
  ArrayEffect(int32_t sampleRate, int channels, const SettingsSet* set = nullptr);

  // What the set of the constructor applied, each value as asked and as read back.
  const std::vector<AppliedValue>& applied() const { return applied_; }

  StreamingEffect& stream() { return stream_; }
  const StreamingEffect& stream() const { return stream_; }
  Controls& controls() { return stream_.controls(); }
  int channels() const { return channels_; }
  int32_t sampleRate() const { return sampleRate_; }

  // A new stream for the settings made so far. Throws std::bad_alloc when the engine or the
  // buffers cannot be had.
  void Start();

  // Passes in through the stream into out (the same frames and channels; they may be the same
  // array). Returns how many input samples were not finite (the effect takes them as silence).
  int64_t Stream(const SampleArray& in, const SampleArray& out);
  // The stream's tail, Latency() frames of output for silence in, into out; then a new stream.
  void Flush(const SampleArray& out);
  // The whole recording in, lined up, into out, from a new stream, after a lead-in of
  // leadInSeconds (a named set's; 0 for none; after one, the leading digital silence is given
  // as such, not fed); the stream is then at its end. Returns how many input samples were not
  // finite.
  int64_t Whole(const SampleArray& in, const SampleArray& out, double leadInSeconds);

  // Every channel's noise power estimate as the engine holds it now (K = N + 1 bins each, the
  // recording's channels only), into noise[c * K + k].
  void NoiseEstimate(double* noise) const;

  // Claims the object for one call; false when another call holds it.
  bool Claim() { return !busy_.exchange(true, std::memory_order_acquire); }
  void Release() { busy_.store(false, std::memory_order_release); }

 private:
  // The block of channel c in the effect's working buffers.
  double* Block(int c) { return blocks_.data() + static_cast<size_t>(c) * kBlock; }
  // The effect's inputs and outputs for the working buffers (a mono recording's one channel
  // feeds both inputs; the second output is not written).
  void Pointers(const double** in, double** out);
  int64_t Gather(const SampleArray& in, int64_t first, int64_t count);
  // The first frame of in with a sample that is sound (binding/lead_in.h), or in.frames.
  int64_t SoundStart(const SampleArray& in);
  // The lead-in through the engine, its output dropped.
  void RunLeadIn(const SampleArray& in, const LeadIn& leadIn);
  void Scatter(const SampleArray& out, int64_t first, int64_t count, int64_t from);

  static constexpr int64_t kBlock = 16384;  // samples of a channel per pass: kMaxFrameSize

  StreamingEffect stream_;
  int channels_;
  int32_t sampleRate_;
  std::vector<double> blocks_;  // kBlock samples of each of the recording's channels
  std::vector<AppliedValue> applied_;
  std::atomic<bool> busy_{false};
};
