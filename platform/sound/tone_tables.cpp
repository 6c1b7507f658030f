/*
 * Supplies the two numeric inputs of the voice's synthesis: sine samples computed on demand and
 * note pitches read from a constant table. Voice's constructor calls the sine function once per
 * slot of its own table, from which table_for later sums harmonics. The pitch decides which
 * harmonics stay below half the sample rate and, divided by that rate, gives the phase step of a
 * note. The two functions share no state and need no order of calls.
 */
#include "platform/sound/tone_tables.h"

#include <numbers>

#include "platform/maths.h"

namespace melodi::sound {
namespace {

// 440.0 * std::exp2((note - 34) / 12.0) for notes 1 to 84, as the maths library gives them: the
// library rounds some octaves of one pitch apart in the last bit, so the table keeps its values
// rather than working them out from one octave.
constexpr double kFrequency[84] = {
    0x1.05a0250c2b956p+6,  0x1.152ec0e758e6fp+6,
    0x1.25aa2e3af0b2p+6,   0x1.3720820155764p+6,
    0x1.49a0a791e127cp+6,  0x1.5d3a6d600cabcp+6,
    0x1.71fe927ca0de9p+6,  0x1.87fed4e47aep+6,
    0x1.9f4e00a91d08ep+6,  0x1.b8p+6,
    0x1.d229ec465c8a2p+6,  0x1.ede22007f791ap+6,
    0x1.05a0250c2b956p+7,  0x1.152ec0e758e6fp+7,
    0x1.25aa2e3af0b21p+7,  0x1.3720820155764p+7,
    0x1.49a0a791e127bp+7,  0x1.5d3a6d600cabcp+7,
    0x1.71fe927ca0de9p+7,  0x1.87fed4e47adffp+7,
    0x1.9f4e00a91d08ep+7,  0x1.b8p+7,
    0x1.d229ec465c8a2p+7,  0x1.ede22007f791ap+7,
    0x1.05a0250c2b956p+8,  0x1.152ec0e758e6fp+8,
    0x1.25aa2e3af0b21p+8,  0x1.3720820155764p+8,
    0x1.49a0a791e127bp+8,  0x1.5d3a6d600cabcp+8,
    0x1.71fe927ca0de9p+8,  0x1.87fed4e47adffp+8,
    0x1.9f4e00a91d08ep+8,  0x1.b8p+8,
    0x1.d229ec465c8a2p+8,  0x1.ede22007f791ap+8,
    0x1.05a0250c2b956p+9,  0x1.152ec0e758e6fp+9,
    0x1.25aa2e3af0b21p+9,  0x1.3720820155764p+9,
    0x1.49a0a791e127bp+9,  0x1.5d3a6d600cabcp+9,
    0x1.71fe927ca0de9p+9,  0x1.87fed4e47adffp+9,
    0x1.9f4e00a91d08ep+9,  0x1.b8p+9,
    0x1.d229ec465c8a2p+9,  0x1.ede22007f791ap+9,
    0x1.05a0250c2b956p+10, 0x1.152ec0e758e6fp+10,
    0x1.25aa2e3af0b21p+10, 0x1.3720820155764p+10,
    0x1.49a0a791e127bp+10, 0x1.5d3a6d600cabcp+10,
    0x1.71fe927ca0de9p+10, 0x1.87fed4e47adffp+10,
    0x1.9f4e00a91d08ep+10, 0x1.b8p+10,
    0x1.d229ec465c8a2p+10, 0x1.ede22007f7918p+10,
    0x1.05a0250c2b956p+11, 0x1.152ec0e758e6fp+11,
    0x1.25aa2e3af0b2p+11,  0x1.3720820155764p+11,
    0x1.49a0a791e127cp+11, 0x1.5d3a6d600cabcp+11,
    0x1.71fe927ca0de9p+11, 0x1.87fed4e47aep+11,
    0x1.9f4e00a91d08ep+11, 0x1.b8p+11,
    0x1.d229ec465c8a2p+11, 0x1.ede22007f7918p+11,
    0x1.05a0250c2b956p+12, 0x1.152ec0e758e6fp+12,
    0x1.25aa2e3af0b2p+12,  0x1.3720820155764p+12,
    0x1.49a0a791e127cp+12, 0x1.5d3a6d600cabcp+12,
    0x1.71fe927ca0de9p+12, 0x1.87fed4e47aep+12,
    0x1.9f4e00a91d08ep+12, 0x1.b8p+12,
    0x1.d229ec465c8ap+12,  0x1.ede22007f791cp+12,
};

} // namespace

float sine_of_turn(std::size_t n) {
  // Evaluated left to right in double with the division last; another grouping could change the
  // last bit. For n = 512 this is 1024 pi / 2048, a quarter turn.
  const double x =
      2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(kSineTableSize);
  return static_cast<float>(static_cast<double>(sine(x)));
}

// The caller must keep note within 1 to 84, since the index is not checked here; begin_next_piece
// treats other values as rests before any lookup. Note 34 reads entry 33, 0x1.b8p+8, which is 440
// Hz.
double note_frequency(int16_t note) {
  return kFrequency[note - 1];
}

} // namespace melodi::sound
