// A track's findings, as the decoder tells them to an observer while it decodes.
#include "tune/collector.h"

#include <cstring>

#include "tune/observer.h"

namespace melodi::tune {
namespace {

// Appends what the decoder reports to a caller's Findings; collect runs one such decode, and
// collect_tracks repeats it on the same tune for each stretch between bars, calling visit before
// the next decode.
class Collector final : public DecodeObserver {
public:
  explicit Collector(Findings& findings) : findings_(findings) {}
  void problem(int16_t code, int32_t offset) override {
    findings_.problem_code.push_back(code);
    findings_.problem_offset.push_back(offset);
  }
  void note(int32_t offset) override { findings_.note_offset.push_back(offset); }
  void measure(int16_t length) override { findings_.measure_length.push_back(length); }

private:
  Findings& findings_;
};

} // namespace

int16_t collect(Tune& tune, const char* track, Findings& findings) {
  // The callbacks only append, so a reused Findings would otherwise mix two decodes.
  findings = Findings{};
  Collector collector(findings);
  return decode_observed(tune, track, collector);
}

void collect_tracks(Tune& tune, const char* text,
                    const std::function<void(TrackFindings&, const Tune&)>& visit) {
  for (const char* track = text;;) {
    const char* bar = std::strchr(track, '|');
    TrackFindings found;
    found.start = static_cast<std::size_t>(track - text);
    // Both offsets count from the whole text: "c || e" gives 0 to 2, 3 to 3 and 4 to 6.
    found.end = bar != nullptr ? static_cast<std::size_t>(bar - text) : std::strlen(text);
    (void)collect(tune, track, found.found);
    found.info_code = tune.TuneGetInfoCode(&found.info_offset);
    visit(found, tune);
    // Tested after the visit, so an empty text, or the nothing after a final bar, still counts as
    // a track.
    if (bar == nullptr) return;
    track = bar + 1;
  }
}

} // namespace melodi::tune
