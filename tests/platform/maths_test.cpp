// The maths the programs work out themselves, against the maths library they no longer load.
#include "platform/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace melodi {
namespace {

TEST(Maths, RoundingAgreesWithTheLibraryOnHalvesAndTheLastBits) {
  const double doubles[] = {0.0,
                            0.5,
                            1.5,
                            2.5,
                            -0.5,
                            -2.5,
                            0.49999999999999994,
                            -0.49999999999999994,
                            4503599627370495.5,
                            -4503599627370495.5,
                            4503599627370497.0,
                            1e15 + 0.5,
                            12000.499999999998,
                            4.0e18};
  for (double x : doubles)
    EXPECT_EQ(round_half_away(x), std::llround(x)) << x;
  const float floats[] = {0.0f,    0.5f,          1.5f,           2.5f,        -0.5f,      -1.5f,
                          -2.5f,   0.4999999f,    8388607.5f,     -8388607.5f, 8388609.0f, 1.0e9f,
                          -1.0e9f, 2147483520.0f, -2147483520.0f, 1234.5678f};
  for (float x : floats)
    EXPECT_EQ(round_half_even(x), std::lrintf(x)) << x;

  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-1e6, 1e6);
  for (int i = 0; i < 100000; ++i) {
    const double x = spread(random);
    ASSERT_EQ(round_half_away(x), std::llround(x)) << x;
    ASSERT_EQ(round_half_even(static_cast<float>(x) * 2048),
              std::lrintf(static_cast<float>(x) * 2048))
        << x;
  }
}

// The library itself rounds a few values in a thousand away from the nearest double; the two
// may differ there, by one unit in the last place, and never as floats.
TEST(Maths, SineIsTheLibrarysToTheLastBitAndItsFloatExactly) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> turn(0.0, 2 * std::numbers::pi);
  for (int i = 0; i < 200000; ++i) {
    const double x = i < 4096 ? 2 * std::numbers::pi * i / 4096 : turn(random);
    const double ours = static_cast<double>(sine(x));
    const double library = std::sin(x);
    ASSERT_LE(std::fabs(ours - library), std::fabs(std::nextafter(library, 2.0) - library))
        << "x = " << x;
    ASSERT_EQ(static_cast<float>(ours), static_cast<float>(library)) << "x = " << x;
  }
}

} // namespace
} // namespace melodi
