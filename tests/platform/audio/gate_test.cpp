// The gate before the program's output: its gain, its hold and its close.
#include "platform/audio/gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace melodi::test {
namespace {

using audio::CaptureSink;
using audio::GateSink;

TEST(Gate, PassesEverySampleTimesItsGain) {
  const std::vector<float> frames = {0.5f, -0.25f, 1.0f, 0.0f};
  const struct Row {
    float gain;
    std::vector<float> heard;
  } rows[] = {{1.0f, {0.5f, -0.25f, 1.0f, 0.0f}}, {0.5f, {0.25f, -0.125f, 0.5f, 0.0f}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.gain);
    CaptureSink stereo(44100, 2);
    GateSink gate(stereo, row.gain);
    EXPECT_EQ(gate.sample_rate(), 44100);
    EXPECT_EQ(gate.channels(), 2);
    ASSERT_TRUE(gate.write(frames.data(), 2)); // two stereo frames
    EXPECT_EQ(stereo.samples(), row.heard);
  }
}

// A held writer waits until the hold ends, and the time held is counted; a close ends the
// wait with a refusal.
TEST(Gate, AHeldWriterWaitsForTheRelease) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "released");
    CaptureSink sink(48000);
    GateSink gate(sink, 1.0f);
    gate.hold();
    std::atomic<int> written = -1;
    std::thread writer([&] {
      const float sample = 0.5f;
      written = gate.write(&sample, 1) ? 1 : 0;
    });
    const auto held_before = gate.held();
    while (gate.held() == held_before)
      std::this_thread::yield(); // the hold under way counts
    EXPECT_EQ(written.load(), -1) << "the write went through a held gate";
    if (close)
      gate.close();
    else
      gate.release();
    writer.join();
    EXPECT_EQ(written.load(), close ? 0 : 1);
    EXPECT_EQ(sink.samples().size(), close ? 0u : 1u);
    const auto held = gate.held();
    EXPECT_GT(held.count(), 0);
    if (!close) {
      EXPECT_EQ(gate.held(), held) << "no longer held: the time stays";
    }
  }
}

} // namespace
} // namespace melodi::test
