// platform/sound/tone_tables: the numbers the voice's tones are built from, found without the
// maths library (platform/maths.h says why), each equal to what the library's function gives.
//
// Offers, in namespace melodi::sound:
//   kSineTableSize          samples in one cycle of the sine table (a power of two)
//   sine_of_turn(n)         sin(2 pi n / kSineTableSize) as a float, n below kSineTableSize: the
//                           value of static_cast<float>(std::sin(2 * pi * n / kSineTableSize))
//   note_frequency(note)    the pitch of driver note 1-84 in Hz, 440 x 2^((note - 34) / 12): the
//                           value of 440.0 * std::exp2((note - 34) / 12.0)
#pragma once

#include <cstddef>
#include <cstdint>

namespace melodi::sound {

inline constexpr std::size_t kSineTableSize = 2048;

float sine_of_turn(std::size_t n);
double note_frequency(int16_t note);

} // namespace melodi::sound
