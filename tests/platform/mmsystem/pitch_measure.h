// Measurements of synthesized instruments, whose tones are rich in partials: where the sound
// begins, how loud it gets, and the pitch of its fundamental.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/platform/sound/audio_measure.h"

namespace melodi::test {

// The first frame at or after from whose magnitude exceeds level; s.size() when none does.
inline size_t Onset(const std::vector<float>& s, size_t from, float level) {
  for (size_t i = from; i < s.size(); ++i)
    if (std::fabs(s[i]) > level) return i;
  return s.size();
}

inline float Peak(const std::vector<float>& s) {
  float peak = 0;
  for (float x : s)
    peak = std::max(peak, std::fabs(x));
  return peak;
}

// The power of frequency f (Hz) in [from, to) under a Hann window (Goertzel's recurrence).
inline double Power(const std::vector<float>& s, size_t from, size_t to, int rate, double f) {
  const double pi = 3.14159265358979323846, coefficient = 2 * std::cos(2 * pi * f / rate);
  const double n = static_cast<double>(to - from - 1);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i - from) / n);
    const double s0 = s[i] * window + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The frequency in Hz of the strongest partial of [from, to) within a semitone of guess: the
// spectrum's peak, found on ever finer grids. A piano's upper partials run sharp, so the
// fundamental is measured on its own rather than through the period of the whole wave.
inline double Pitch(const std::vector<float>& s, size_t from, size_t to, int rate, double guess) {
  double best = guess, step = guess * 0.005;
  int reach = 12; // steps either side: a semitone on the first grid
  for (int round = 0; round < 4; ++round, step /= 10, reach = 10) {
    const double centre = best;
    for (int k = -reach; k <= reach; ++k) {
      const double f = centre + k * step;
      if (Power(s, from, to, rate, f) > Power(s, from, to, rate, best)) best = f;
    }
  }
  return best;
}

} // namespace melodi::test
