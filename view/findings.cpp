// A track's findings, as the decoder tells them to an observer while it decodes.
#include "view/findings.h"

#include "tune/observer.h"

namespace melodi::view {
namespace {

class Collector final : public tune::DecodeObserver {
public:
  explicit Collector(Findings& findings) : findings_(findings) {}
  void problem(int16_t code, int32_t offset) override {
    findings_.problem_code.push_back(code);
    findings_.problem_offset.push_back(offset);
  }
  void note(int32_t offset) override { findings_.note_offset.push_back(offset); }

private:
  Findings& findings_;
};

} // namespace

void decode_track(Tune& tune, const char* track, Findings& findings) {
  findings = Findings{};
  Collector collector(findings);
  (void)tune::decode_observed(tune, track, collector);
}

} // namespace melodi::view
