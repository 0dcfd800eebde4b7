// The history's minimum over the newest spectra, against a plain search of every row.
#include "dsp/psd_history.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/bin_kernels.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Bin counts around the vector widths of the minima (four vectors of two or four bins, then
// single vectors, then single bins): a few bins alone, whole groups with a tail of single bins,
// and one with single vectors and single bins after the groups.
constexpr int kBinCounts[] = {3, 19, 23};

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
  for (int bins : kBinCounts) {
    for (int depth : {1, 2, 3, 8, 10, 71, 500}) {
      SCOPED_TRACE(::testing::Message() << "bins " << bins << " depth " << depth);
      PsdHistory history;
      history.Allocate(depth, bins);
      std::vector<double> minimum(bins);
      const std::vector<double> values = RandomValues(bins * (2 * depth + 5), 1.0, 2.0, depth);
      for (int push = 0; push < 2 * depth + 5; ++push) {
        history.Push(&values[bins * push]);
        for (int count : Counts(depth)) {
          history.Minimum(count, minimum.data());
          for (int k = 0; k < bins; ++k) {
            double expected = history.At(0, k);
            for (int age = 1; age < count; ++age) expected = std::min(expected, history.At(age, k));
            ASSERT_EQ(expected, minimum[k]) << "push " << push << " count " << count;
          }
        }
      }
    }
  }
}

std::vector<uint64_t> Bits(const std::vector<double>& values) {
  std::vector<uint64_t> bits(values.size());
  std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
  return bits;
}

// The history's vector minima (dsp/bin_kernels.h) are std::min lane by lane, with its NaN and
// signed-zero results (the first operand unless the second is smaller), at lengths with and
// without vectors and single bins after the groups.
TEST(PsdHistory, MinimaKeepTheResultsOfStdMin) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const std::vector<double> special = {0.0, -0.0, nan, inf, -inf, 1.0, -1.0};
  for (int bins : {1, 3, 4, 7, 8, 19, 23, 37}) {
    SCOPED_TRACE(bins);
    // Rows whose bins run through every pair of the special values, mixed with random values.
    std::vector<std::vector<double>> rows(4, RandomValues(bins, -2.0, 2.0, bins));
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < bins; ++k) {
        if ((k + r) % 3 != 0) rows[r][k] = special[(k * (r + 1) + r) % special.size()];
      }
    }
    // Every running minimum, and the last alone in place of the first row.
    const double* others[] = {rows[1].data(), rows[2].data(), rows[3].data()};
    std::vector<std::vector<double>> expected(3, rows[0]), minima(3, std::vector<double>(bins));
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < bins; ++k) {
        expected[r][k] = std::min(r == 0 ? rows[0][k] : expected[r - 1][k], rows[r + 1][k]);
      }
    }
    double* all[] = {minima[0].data(), minima[1].data(), minima[2].data()};
    FoldMinima(rows[0].data(), others, 3, bins, all);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Bits(minima[r]), Bits(expected[r])) << r;
    std::vector<double> folded = rows[0];
    double* last[] = {nullptr, nullptr, folded.data()};
    FoldMinima(folded.data(), others, 3, bins, last);
    EXPECT_EQ(Bits(folded), Bits(expected[2]));

    std::vector<double> row(bins), open = rows[0];
    CopyAndMinimum(rows[1].data(), bins, row.data(), open.data());
    EXPECT_EQ(Bits(row), Bits(rows[1]));
    EXPECT_EQ(Bits(open), Bits(expected[0]));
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
