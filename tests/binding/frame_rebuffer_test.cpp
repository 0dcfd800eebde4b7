// The re-buffering of host blocks into whole frames: the delay it adds and the independence of
// the output from the block sizes.
#include "binding/frame_rebuffer.h"

#include <vector>

#include "gtest/gtest.h"

namespace {

// Passes two channels of a ramp through a rebuffer of frame N in blocks of the given sizes
// (repeated), with a frame processor that adds the frame's index to every sample.
std::vector<std::vector<float>> Pass(int frameSize, const std::vector<uint32_t>& blocks, int total,
                                     std::vector<int>* frameStarts, bool deferring = false) {
  FrameRebuffer rebuffer(2, frameSize, deferring);
  std::vector<std::vector<float>> in(2, std::vector<float>(total)),
      out(2, std::vector<float>(total));
  for (int i = 0; i < total; ++i) {
    in[0][i] = static_cast<float>(i);
    in[1][i] = static_cast<float>(-i);
  }
  int frames = 0, done = 0;
  for (size_t b = 0; done < total; ++b) {
    const uint32_t count = std::min<uint32_t>(blocks[b % blocks.size()], total - done);
    const float* ins[] = {in[0].data() + done, in[1].data() + done};
    float* outs[] = {out[0].data() + done, out[1].data() + done};
    rebuffer.Run(ins, outs, count, [&](const double* const* fin, double* const* fout) {
      if (frameStarts != nullptr) frameStarts->push_back(static_cast<int>(fin[0][0]));
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frameSize; ++i) fout[c][i] = fin[c][i] + 1000.0 * frames;
      ++frames;
    });
    done += static_cast<int>(count);
  }
  return out;
}

TEST(FrameRebuffer, DelaysByOneFrameWhateverTheBlockSizes) {
  const int n = 64, total = 1000;
  const std::vector<std::vector<uint32_t>> blockPatterns = {
      {1}, {37}, {64}, {1000}, {4096}, {1, 37, 1000, 4096, 5, 63, 64, 65}};
  std::vector<std::vector<float>> first;
  for (const auto& blocks : blockPatterns) {
    for (const bool deferring : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "first block " << blocks[0] << " deferring " << deferring);
      std::vector<int> starts;
      const auto out = Pass(n, blocks, total, &starts, deferring);
      // Frames start at the same samples, whole frames only (the last, completed by the last
      // block, waits for a next one where it is deferred).
      for (size_t f = 0; f < starts.size(); ++f) EXPECT_EQ(starts[f], static_cast<int>(f) * n);
      EXPECT_EQ(starts.size(), static_cast<size_t>(total / n));
      // Silence for one frame, then the input of the frame before, plus its index.
      for (int i = 0; i < total; ++i) {
        const float expected = i < n ? 0.0f : static_cast<float>(i - n + 1000 * (i / n - 1));
        ASSERT_EQ(out[0][i], expected) << "sample " << i;
      }
      if (first.empty()) first = out;
      EXPECT_EQ(out, first);
    }
  }
}

// A deferring rebuffer leaves a frame that a call completes with its last sample to the start
// of the next call, or to Finish; one completed within a call is processed at once.
TEST(FrameRebuffer, ADeferredFrameIsProcessedByTheNextCallOrByFinish) {
  const int n = 8;
  for (const bool deferring : {false, true}) {
    FrameRebuffer rebuffer(1, n, deferring);
    int frames = 0;
    const auto count = [&frames](const double* const*, double* const*) { ++frames; };
    std::vector<float> in(2 * n, 1.0f), out(2 * n);
    const float* ins[] = {in.data()};
    float* outs[] = {out.data()};
    rebuffer.Run(ins, outs, n, count);
    EXPECT_EQ(deferring ? 0 : 1, frames);
    rebuffer.Run(ins, outs, 0, count);  // even a call with no samples
    EXPECT_EQ(1, frames);
    rebuffer.Run(ins, outs, n + 1, count);  // the frame within the call: at once
    EXPECT_EQ(2, frames);
    rebuffer.Run(ins, outs, n - 1, count);
    EXPECT_EQ(deferring ? 2 : 3, frames);
    rebuffer.Finish(count);
    rebuffer.Finish(count);  // nothing left
    EXPECT_EQ(3, frames);
  }
}

TEST(FrameRebuffer, OutputsMaySharePlacesWithInputsAndMayBeMissing) {
  const int n = 16;
  FrameRebuffer rebuffer(2, n);
  // Output 0 writes into input 1's buffer: every input of a stretch is read first.
  std::vector<float> a(40), shared(40);
  for (int i = 0; i < 40; ++i) {
    a[i] = 1.0f + i;
    shared[i] = 100.0f + i;
  }
  std::vector<float> b = shared;
  const float* ins[] = {a.data(), shared.data()};
  float* outs[] = {shared.data(), nullptr};
  std::vector<double> seen;
  rebuffer.Run(ins, outs, 40, [&](const double* const* fin, double* const* fout) {
    for (int i = 0; i < n; ++i) seen.push_back(fin[1][i]);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) fout[c][i] = fin[c][i];
  });
  for (int i = 0; i < 32; ++i) EXPECT_EQ(seen[i], b[i]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(shared[i], 0.0f);
  for (int i = 16; i < 40; ++i) EXPECT_EQ(shared[i], a[i - 16]);
  // A missing input is silence.
  const float* none[] = {nullptr, nullptr};
  float out0[16], out1[16];
  float* outs2[] = {out0, out1};
  rebuffer.Clear();
  rebuffer.Run(none, outs2, 16, [&](const double* const* fin, double* const* fout) {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) fout[c][i] = fin[c][i] + 1.0;
  });
  for (float v : out0) EXPECT_EQ(v, 0.0f);
}

}  // namespace
