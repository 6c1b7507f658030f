// cli/tune_length: how long a tune plays, told before it is played, so that a run of many
// tunes can hand out the longest first.
//
// Offers, in namespace melodi::cli:
//   TuneLength                the measure, one tune after another
//     seconds(input)          the length of the MIDI file the control makes of the tune (to its
//                             last event, at its tempos), 0 for a tune it makes none of; nullopt
//                             where the tune is no regular file that can be read ("-", a FIFO,
//                             a device, a file gone), or no tune a Text can hold. Nothing is
//                             read from an input that only a play may read.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "cli/tune_source.h"

namespace melodi::cli {

class TuneLength {
public:
  std::optional<double> seconds(const TuneInput& input);

private:
  std::unique_ptr<std::array<char, 32768>> image_; // made at the first tune
};

} // namespace melodi::cli
