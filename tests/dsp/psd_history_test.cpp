// The history's minimum over the newest spectra, against a plain search of every row.
#include "dsp/psd_history.h"

#include <algorithm>
#include <vector>

#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Two groups of eight bins (the minimum's vector width) and three more.
constexpr int kBins = 19;

// Every window length for the small depths; for the largest, those around the block length
// (22) and the ends.
std::vector<int> Counts(int depth) {
  if (depth > 71) return {1, 2, 21, 22, 23, 44, 45, 250, 499, 500};
  std::vector<int> counts;
  for (int count = 1; count <= depth; ++count) counts.push_back(count);
  return counts;
}

TEST(PsdHistory, MinimumEqualsThePlainSearchForEveryWindow) {
  // Depths around the block length (about sqrt(D)) and the largest one; pushes run past two
  // whole rings so that every alignment of the blocks to the window occurs, and start from the
  // zeros of a fresh history.
  for (int depth : {1, 2, 3, 8, 10, 71, 500}) {
    SCOPED_TRACE(depth);
    PsdHistory history;
    history.Allocate(depth, kBins);
    std::vector<double> minimum(kBins);
    const std::vector<double> values = RandomValues(kBins * (2 * depth + 5), 1.0, 2.0, depth);
    for (int push = 0; push < 2 * depth + 5; ++push) {
      history.Push(&values[kBins * push]);
      for (int count : Counts(depth)) {
        history.Minimum(count, minimum.data());
        for (int k = 0; k < kBins; ++k) {
          double expected = history.At(0, k);
          for (int age = 1; age < count; ++age) expected = std::min(expected, history.At(age, k));
          ASSERT_EQ(expected, minimum[k]) << "push " << push << " count " << count;
        }
      }
    }
  }
}

TEST(PsdHistory, PushKeepsTheNewestFirst) {
  PsdHistory history;
  history.Allocate(4, 1);
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0}) history.Push(&v);
  EXPECT_EQ(5.0, history.At(0, 0));
  EXPECT_EQ(2.0, history.At(3, 0));  // 1.0 dropped out
  double minimum = 0.0;
  history.Minimum(4, &minimum);
  EXPECT_EQ(2.0, minimum);
}

}  // namespace
