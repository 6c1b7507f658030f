// control/trackcheck: the check a tune text passes before it is played or written.
//
// Offers, in namespace melodi::control:
//   check_every_track(tune, text)  decodes each '|'-separated track of text (NUL-terminated;
//                              null counts as empty) into tune in turn, stopping at the first
//                              without notes; 0 or kErrZeroNotes. The record keeps the decode of
//                              the last track examined, and its settings carry over between
//                              tracks as they do between any two decodes
// kErrZeroNotes is the control's published code (control/published.h).
#pragma once

#include <cstdint>

#include "control/published.h"
#include "tune/tune.h"

namespace melodi::control {

[[nodiscard]] int16_t check_every_track(Tune& tune, const char* text);

} // namespace melodi::control
