// The driver's rules over its voice, with no thread: what a closed driver, a second open, a
// resize while playing and the threshold answer; and the samples it gives rendered in any
// chunks are those the threaded speaker hands its sink.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/audio/sink.h"
#include "platform/sound/driver.h"
#include "platform/sound/speaker.h"

namespace melodi::test {
namespace {

using sound::VoiceDriver;

constexpr int kRate = 44100;

TEST(VoiceDriver, KeepsTheQueueRules) {
  VoiceDriver driver(kRate);
  EXPECT_EQ(driver.set_note(1, 30, 4, 1), sound::kUnavailable);
  EXPECT_EQ(driver.set_queue_size(1, 100), sound::kUnavailable);
  EXPECT_EQ(driver.start(), sound::kUnavailable);
  ASSERT_EQ(driver.open(), 1);
  EXPECT_EQ(driver.open(), sound::kUnavailable);
  EXPECT_EQ(driver.set_note(2, 30, 4, 1), sound::kBadArgument);
  EXPECT_EQ(driver.set_threshold(1, 2), sound::kOk);
  EXPECT_EQ(driver.set_note(1, 30, 4, 1), sound::kOk);
  EXPECT_EQ(driver.threshold_status(), 1); // one note waits, fewer than two
  EXPECT_EQ(driver.set_note(1, 32, 4, 1), sound::kOk);
  EXPECT_EQ(driver.threshold_status(), 0);
  EXPECT_FALSE(driver.playing());
  EXPECT_EQ(driver.set_queue_size(1, 100), sound::kOk); // not started: the room may change
  EXPECT_EQ(driver.start(), sound::kOk);
  EXPECT_TRUE(driver.playing());
  EXPECT_EQ(driver.set_queue_size(1, 50), sound::kActive);
  driver.stop();
  EXPECT_FALSE(driver.playing());
  EXPECT_FALSE(driver.voice().busy()); // the queue went with the stop

  driver.close();
  EXPECT_EQ(driver.set_note(1, 30, 4, 1), sound::kUnavailable);
  ASSERT_EQ(driver.open(), 1); // open again: the default room, of 96 notes
  for (int n = 0; n < sound::kDefaultQueueBytes / sound::kNoteBytes; ++n)
    ASSERT_EQ(driver.set_note(1, 30, 64, 1), sound::kOk) << n;
  EXPECT_EQ(driver.set_note(1, 30, 64, 1), sound::kQueueFull);
}

// What TunePlay queues for a short tune: an accent, notes of several lengths, a rest.
void queue_tune(const std::function<int16_t(int16_t, int16_t, int16_t)>& accent,
                const std::function<int16_t(int16_t, int16_t)>& note) {
  ASSERT_EQ(accent(120, 255, win::S_NORMAL), 0);
  for (const auto& [value, length] : {std::pair<int16_t, int16_t>{47, 4}, {49, 8}, {0, 8}, {51, 2}})
    ASSERT_EQ(note(value, length), 0);
  ASSERT_EQ(accent(90, 200, win::S_STACCATO), 0);
  ASSERT_EQ(note(71, 4), 0);
}

TEST(VoiceDriver, RendersInAnyChunksWhatTheSpeakerWrites) {
  audio::CaptureSink sink(kRate);
  const std::string lock =
      ::testing::TempDir() + "melodi-driver-test-" + std::to_string(getpid()) + ".lock";
  {
    sound::Speaker speaker({&sink, audio::Pacing::kFast, lock});
    ASSERT_EQ(speaker.open_sound(), 1);
    queue_tune(
        [&](int16_t t, int16_t v, int16_t m) { return speaker.set_voice_accent(1, t, v, m, 0); },
        [&](int16_t n, int16_t l) { return speaker.set_voice_note(1, n, l, 1); });
    ASSERT_EQ(speaker.start_sound(), 0);
    speaker.wait_idle();
  }
  std::filesystem::remove(lock);
  ASSERT_FALSE(sink.samples().empty());

  for (const std::size_t chunk : {std::size_t{1}, std::size_t{333}, std::size_t{16384}}) {
    VoiceDriver driver(kRate);
    ASSERT_EQ(driver.open(), 1);
    queue_tune([&](int16_t t, int16_t v, int16_t m) { return driver.set_accent(1, t, v, m); },
               [&](int16_t n, int16_t l) { return driver.set_note(1, n, l, 1); });
    ASSERT_EQ(driver.start(), 0);
    std::vector<float> rendered;
    std::vector<float> block(chunk);
    while (driver.playing())
      rendered.insert(rendered.end(), block.begin(),
                      block.begin() +
                          static_cast<std::ptrdiff_t>(driver.voice().render(block.data(), chunk)));
    EXPECT_EQ(rendered, sink.samples()) << "chunks of " << chunk;
  }
}

} // namespace
} // namespace melodi::test
