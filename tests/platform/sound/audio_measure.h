// Measurements of rendered audio for the driver's tests: where a tone sounds and at what pitch.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace melodi::test {

struct Span {
  size_t begin = 0, end = 0; // first sounding frame, one past the last; both 0 when silent
};

// The frames of [from, to) between the first and the last that is not silence.
inline Span Sounding(const std::vector<float>& s, size_t from, size_t to) {
  Span span;
  for (size_t i = from; i < to && i < s.size(); ++i) {
    if (s[i] == 0.0f) continue;
    if (span.end == 0) span.begin = i;
    span.end = i + 1;
  }
  return span;
}

// Frequency in Hz from the rising zero crossings in [from, to), interpolated between frames.
inline double Frequency(const std::vector<float>& s, size_t from, size_t to, int rate) {
  double first = -1, last = -1;
  int cycles = -1;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      const double at = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++cycles;
    }
  }
  return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

inline double Cents(double f, double reference) {
  return 1200.0 * std::log2(f / reference);
}

} // namespace melodi::test
