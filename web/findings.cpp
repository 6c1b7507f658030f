// A track's findings, as far as its decoded record tells them.
#include "web/findings.h"

namespace melodi::web {

void decode_track(Tune& tune, const char* track, Findings& findings) {
  tune.TuneDecode(track, nullptr);
  findings = Findings{};
  int16_t offset = 0;
  const int16_t code = tune.TuneGetInfoCode(&offset);
  if (code != kInfoSuccess) {
    findings.problem_code.push_back(code);
    findings.problem_offset.push_back(offset);
  }
  findings.note_offset.assign(static_cast<std::size_t>(tune.TuneQNoteNum()), -1);
}

} // namespace melodi::web
