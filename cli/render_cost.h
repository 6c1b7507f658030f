// cli/render_cost: about how long a tune's render takes, told before it is rendered, so that a
// run of many tunes can hand out the longest first.
//
// Offers, in namespace melodi::cli:
//   RenderCost                the estimate, one tune after another
//     seconds(input)          the estimate, in seconds of sound: the length of the MIDI file the
//                             control makes of the tune (to its last event, at its tempos) and
//                             kNoteSeconds for each note it sounds; 0 for a tune it makes no
//                             file of. nullopt where the tune is no regular file that can be
//                             read ("-", a FIFO, a device, a file gone) or no tune a Text can
//                             hold: nothing is read from an input that only its play may read
//   kNoteSeconds              what a note costs a render beyond the time it takes, as seconds
//                             of sound: its voices start and their release is rendered. Over 40
//                             real tunes the estimate follows the render's time on either
//                             SoundFont (correlation 0.99; the length alone 0.91 and 0.96)
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "cli/tune_source.h"

namespace melodi::cli {

inline constexpr double kNoteSeconds = 0.2;

class RenderCost {
public:
  std::optional<double> seconds(const TuneInput& input);

private:
  std::unique_ptr<std::array<char, 32768>> image_; // made at the first tune
};

} // namespace melodi::cli
