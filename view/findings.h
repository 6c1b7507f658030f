// view/findings: the decode of one track and what it finds. The one place where a view learns
// of a track's problems and of where its note events begin.
//
// Offers, in namespace melodi::view:
//   Findings                      a track's problems, each an information code (kInfo*,
//                                 tune/tune.h) and its offset in the track in bytes, in the
//                                 order found; and the offset in the track, in bytes, of the
//                                 character that begins each note event
//   decode_track(tune, track, findings)
//                                 tune.TuneDecode(track, null), and everything it found, as the
//                                 decoder tells an observer (tune/observer.h): every problem,
//                                 at its full offset, and every note event's offset
#pragma once

#include <cstdint>
#include <vector>

#include "tune/tune.h"

namespace melodi::view {

struct Findings {
  std::vector<int32_t> problem_code, problem_offset;
  std::vector<int32_t> note_offset;
};

void decode_track(Tune& tune, const char* track, Findings& findings);

} // namespace melodi::view
