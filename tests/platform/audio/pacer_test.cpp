// The pacer's clock: when each frame of a run may be written, for a run begun at a time the
// test chooses, and how a held sink moves it.
#include "platform/audio/pacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace melodi::test {
namespace {

using audio::Pacer;
using std::chrono::nanoseconds;

// A sink whose time held the test sets.
class HeldSink final : public audio::Sink {
public:
  explicit HeldSink(int rate) : rate_(rate) {}
  int sample_rate() const override { return rate_; }
  bool write(const float*, size_t) override { return true; }
  nanoseconds held() const override { return held_; }
  nanoseconds held_ = {};

private:
  int rate_;
};

// Every frame is written the lead before it is heard, to the nanosecond, however long the run:
// no rounding of the rate to whole frames per millisecond, no drift over hours.
TEST(Pacer, WritesEachFrameTheLeadBeforeItIsHeard) {
  const struct Row {
    const char* name;
    int rate;
    int64_t frames;
    nanoseconds heard; // since the run began
  } rows[] = {
      {"the first frame, at once", 48000, 0, nanoseconds(0)},
      {"one frame", 48000, 1, nanoseconds(20833)},
      {"one second", 48000, 48000, std::chrono::seconds(1)},
      {"half a second at 44.1 kHz", 44100, 22050, std::chrono::milliseconds(500)},
      {"frame 1,000,001 at 44.1 kHz", 44100, 1000001, nanoseconds(22675759637)},
      {"ten hours", 44100, 44100LL * 36000, std::chrono::hours(10)},
  };
  const Pacer::Clock::time_point origin{std::chrono::hours(100)};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HeldSink sink(row.rate);
    Pacer pacer(audio::Pacing::kRealTime, sink);
    pacer.begin(origin);
    const nanoseconds ahead = origin + row.heard - pacer.due(row.frames);
    EXPECT_NEAR(static_cast<double>(ahead.count()), nanoseconds(Pacer::kLead).count(), 1.0);
  }
}

// The time the sink is held during a run moves every frame after it by as much; what it was
// held before the run began does not.
TEST(Pacer, AHeldSinkHoldsTheRun) {
  HeldSink sink(48000);
  sink.held_ = std::chrono::seconds(7);
  Pacer pacer(audio::Pacing::kRealTime, sink);
  const Pacer::Clock::time_point origin{std::chrono::hours(1)};
  pacer.begin(origin);
  const auto before = pacer.due(48000);
  EXPECT_EQ(before, origin + std::chrono::seconds(1) - Pacer::kLead);
  sink.held_ += std::chrono::milliseconds(2500);
  EXPECT_EQ(pacer.due(48000) - before, std::chrono::milliseconds(2500));
}

} // namespace
} // namespace melodi::test
