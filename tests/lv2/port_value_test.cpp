/*
 * Checks that DecimalValue gives the double that a float's shortest decimal names: 0.97f becomes
 * 0.97, not the widened 0.9700000286.
 */
#include "lv2/port_value.h"

#include <cmath>

#include "gtest/gtest.h"

namespace {

TEST(DecimalValue, TheShortestDecimalOfTheFloat) {
  const double values[] = {0.97, 0.126, 1.74, 0.99,  6000, 16384, -30,    0.7, 1.25,
                           1e-9, 23999, -200, 0.005, 1.5,  48,    1.5e20, 0.1};
  for (double value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DecimalValue(static_cast<float>(value)), value);
    EXPECT_EQ(DecimalValue(static_cast<float>(-value)), -value);
  }
  EXPECT_EQ(DecimalValue(0.0f), 0.0);
  EXPECT_TRUE(std::isinf(DecimalValue(INFINITY)));
  EXPECT_TRUE(std::isnan(DecimalValue(NAN)));
  // A float with no short decimal stays the float.
  const float odd = 0.1234567f;
  // Only the way back to float is compared, so the double itself may carry more digits.
  EXPECT_EQ(static_cast<float>(DecimalValue(odd)), odd);
}

}  // namespace
