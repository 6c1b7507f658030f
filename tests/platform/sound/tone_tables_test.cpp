// The voice's tables against the maths library's functions they stand for.
#include "platform/sound/tone_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace melodi::sound {
namespace {

TEST(ToneTables, EveryEntryIsTheLibrarysValue) {
  for (std::size_t n = 0; n < kSineTableSize; ++n)
    ASSERT_EQ(sine_of_turn(n),
              static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(kSineTableSize))))
        << "n = " << n;
  volatile double semitones = 12.0; // worked out when the test runs, as the voice did
  for (int16_t note = 1; note <= 84; ++note)
    EXPECT_EQ(note_frequency(note), 440.0 * std::exp2((note - 34) / semitones)) << note;
}

} // namespace
} // namespace melodi::sound
