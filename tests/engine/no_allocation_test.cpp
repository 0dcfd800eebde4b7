// Process must not allocate: every global allocation is counted while a block runs.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/counting_allocator.h"

namespace {

TEST(Process, AllocatesNothing) {
  struct Case {
    int32_t rate, frame;
    int bypass, shelving;
  };
  const Case cases[] = {{48000, 1024, 0, SHELVING_UP_STREAM},
                        {16000, 2048, 0, SHELVING_DOWN_STREAM},
                        {44100, 1024, 1, SHELVING_BYPASS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The count outlives a case, so each pass clears it before building its own engine.
    ResetAllocationsCounted();
    std::unique_ptr<Engine> effect;
    {
      // Construction runs under the counter as a positive control: if it counted nothing there,
      // the zero expected after the blocks would prove nothing.
      const CountAllocations counting;
      effect = MakeEngine(c.rate);
    }
    ASSERT_GT(AllocationsCounted(), 0);  // the counter sees the engine's allocations
    ResetAllocationsCounted();
    effect->settings.bypass = c.bypass;
    effect->settings.shelvingPosition = c.shelving;
    effect->Reset();
    Frame frame(2, c.frame);
    for (int block = 0; block < 50; ++block) {
      for (int i = 0; i < c.frame; ++i) {
        frame.in[0][i] = 6000.0 * std::sin(0.01 * (block * c.frame + i)) + (std::rand() % 200);
        // Channel 1 gets zeros in blocks 0, 5, 10 and so on, and channel 0's signal otherwise, so
        // the run keeps switching between silent and filled input.
        frame.in[1][i] = block % 5 == 0 ? 0.0 : frame.in[0][i];
      }
      // Opened after the input is filled, so this scope spans only the engine's own run.
      const CountAllocations counting;
      frame.RunThrough(*effect);
    }
    EXPECT_EQ(0, AllocationsCounted());
  }
}

}  // namespace
