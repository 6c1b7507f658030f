// control/trackcheck: the check a tune text passes before it is played or written.
//
// Offers, in namespace melodi::control:
//   kErrZeroNotes (20003)      a track of the tune holds no note event
//   check_every_track(tune, text)  decodes each '|'-separated track of text (NUL-terminated;
//                              null counts as empty) into tune in turn, stopping at the first
//                              without notes; 0 or kErrZeroNotes. The record keeps the decode of
//                              the last track examined, and its settings carry over between
//                              tracks as they do between any two decodes
#pragma once

#include <cstdint>

#include "tune/tune.h"

namespace melodi::control {

inline constexpr int16_t kErrZeroNotes = 20003;

[[nodiscard]] int16_t check_every_track(Tune& tune, const char* text);

} // namespace melodi::control
