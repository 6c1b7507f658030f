// The track check: every '|' begins a track, a '|' inside a comment included.
#include "control/trackcheck.h"

#include <cstring>

namespace melodi::control {

int16_t check_every_track(Tune& tune, const char* text) {
  const char* track = text != nullptr ? text : "";
  for (;;) {
    tune.TuneDecode(track, nullptr);
    if (tune.TuneQNoteNum() <= 0) return kErrZeroNotes;
    track = std::strchr(track, '|');
    if (track == nullptr) return 0;
    ++track;
  }
}

} // namespace melodi::control
