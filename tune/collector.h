// tune/collector: everything one decode of a track finds, kept whole for whoever shows the
// track: the command line's problem list, the page and the score.
//
// Offers, in namespace melodi::tune:
//   Findings                  a track's problems, each an information code (kInfo*,
//                             tune/tune.h) and its offset in the track in bytes, in the order
//                             found; the offset in the track, in bytes, of the character that
//                             begins each note event (their count is the track's number of
//                             note events); the measure length each TS command gives, in 192nds
//                             of a whole note (0 for a lower number of 0)
//     problem_count()         the number of problems
//     time_signature()        whether a TS command gave the track a measure length
//   collect(tune, track, findings)
//                             tune.TuneDecode(track, null) with everything it finds, as the
//                             decoder tells an observer (tune/observer.h), in findings (what
//                             it held before is dropped); returns what TuneDecode returns
//   TrackFindings             one track of a text: where it starts in the whole text and where
//                             its '|' or the text's end stands (byte offsets), the information
//                             code and offset its decode leaves in the record (its last
//                             problem, as the control publishes it), and its findings
//   collect_tracks(tune, text, visit)
//                             every track of text (NUL-terminated): a track begins at the start
//                             and after every '|', one inside a comment too, as the control's
//                             track check finds them. Each is collected in turn on tune, so
//                             that each decode starts from the record the one before left, as
//                             the control decodes them; visit(track, tune) is called after each,
//                             with the record as that decode left it, and may take the track's
//                             findings
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tune/tune.h"

namespace melodi::tune {

struct Findings {
  std::vector<int32_t> problem_code, problem_offset;
  std::vector<int32_t> note_offset;
  std::vector<int32_t> measure_length;

  std::size_t problem_count() const { return problem_code.size(); }
  bool time_signature() const {
    return std::any_of(measure_length.begin(), measure_length.end(),
                       [](int32_t length) { return length > 0; });
  }
};

int16_t collect(Tune& tune, const char* track, Findings& findings);

struct TrackFindings {
  std::size_t start = 0;
  std::size_t end = 0;
  int16_t info_code = 0;
  int16_t info_offset = 0; // at most 32,767, as the record holds it
  Findings found;
};

void collect_tracks(Tune& tune, const char* text,
                    const std::function<void(TrackFindings&, const Tune&)>& visit);

} // namespace melodi::tune
