// web/findings: the decode of one track and what it finds. The one place where the module
// learns of a track's problems and of where its note events begin.
//
// Offers, in namespace melodi::web:
//   Findings                      a track's problems, each an information code (kInfo*,
//                                 tune/tune.h) and its offset in the track in bytes, in the
//                                 order found; and the offset in the track, in bytes, of the
//                                 character that begins each note event, -1 where not known
//   decode_track(tune, track, findings)
//                                 tune.TuneDecode(track, null), and what it found. The record
//                                 keeps the last problem only, at an offset that stops at
//                                 32,767: that is the one problem known, and no note event's
//                                 offset is known
#pragma once

#include <cstdint>
#include <vector>

#include "tune/tune.h"

namespace melodi::web {

struct Findings {
  std::vector<int32_t> problem_code, problem_offset;
  std::vector<int32_t> note_offset;
};

void decode_track(Tune& tune, const char* track, Findings& findings);

} // namespace melodi::web
