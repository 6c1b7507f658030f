// Instances that go while their tune plays on the speaker, one at a time or with the whole
// host: the voice falls silent, the speaker is free for others, everything the instance held
// is released, and no timer or driver callback reaches it afterwards.
#include "platform/kernel/memory.h"
#include "platform/user/queue.h"
#include "tests/control/control_host.h"
#include "tests/control/speaker_fixture.h"

namespace melodi::test {
namespace {

// 500 whole notes at the slowest tempo: far longer than any test runs.
std::string endless_tune() {
  std::string text = "T32 L1";
  for (int i = 0; i < 500; ++i)
    text += " c";
  return text;
}

class Teardown : public SpeakerHostTest {
protected:
  void start_playing(vb::HCTL hctl) {
    ASSERT_EQ(host->set(hctl, "Text", endless_tune()), vbhost::Status::ok);
    ASSERT_EQ(host->set(hctl, "Command", "Play"), vbhost::Status::ok);
    ASSERT_EQ(host->number(hctl, "Error"), 0);
    ASSERT_EQ(host->number(hctl, "Mode"), 526);
  }
  // The driver is closed and its lock given back: another driver can take the speaker.
  bool speaker_is_free() {
    sound::Speaker other({&sink, audio::Pacing::kManual, lock_path});
    return other.open_sound() == 1;
  }
  // Nothing reaches the sink any more, however long the clock and the loop run.
  void expect_silence() {
    const std::size_t frames = sink.frames();
    host->advance(user::Millis(2000));
    EXPECT_EQ(sink.frames(), frames);
  }
};

TEST_F(Teardown, DestroyingAPlayingInstanceSilencesAndReleasesIt) {
  const int strings = host->host().strings().live();
  const std::size_t blocks = kernel::live_global_blocks();
  vb::HCTL playing = speaker_instance();
  vb::HCTL other = speaker_instance();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(host->set(other, "Text", "T120 c d e"), vbhost::Status::ok);
  start_playing(playing);
  ASSERT_EQ(host->destroy(playing), vbhost::Status::ok);

  EXPECT_TRUE(speaker_is_free());
  expect_silence();
  EXPECT_TRUE(host->events.empty()) << "destruction fires no Done";
  ASSERT_EQ(host->set(other, "Command", "Play"), vbhost::Status::ok);
  EXPECT_EQ(host->number(other, "Error"), 0) << "the speaker was handed back";
  ASSERT_EQ(host->destroy(other), vbhost::Status::ok);
  EXPECT_EQ(host->host().strings().live(), strings);
  EXPECT_EQ(kernel::live_global_blocks(), blocks);
  EXPECT_EQ(entries(temp_dir), 0);
}

// A play with Wait leaves the driver open for the next play; the instance's end closes it.
TEST_F(Teardown, DestroyingAnInstanceAfterAPlayWithWaitGivesTheSpeakerBack) {
  vb::HCTL hctl = speaker_instance();
  ASSERT_NE(hctl, nullptr);
  ASSERT_EQ(host->set(hctl, "Text", "T240 L16 c d e"), vbhost::Status::ok);
  ASSERT_EQ(host->set(hctl, "Wait", -1), vbhost::Status::ok);
  ASSERT_EQ(host->set(hctl, "Command", "Play"), vbhost::Status::ok);
  ASSERT_EQ(host->number(hctl, "Error"), 0);
  ASSERT_EQ(host->destroy(hctl), vbhost::Status::ok);
  EXPECT_TRUE(speaker_is_free());
}

TEST_F(Teardown, EndingTheHostStopsEveryInstance) {
  const std::size_t blocks = kernel::live_global_blocks();
  vb::HCTL playing = speaker_instance();
  vb::HCTL idle = speaker_instance();
  vb::HCTL made_a_file = speaker_instance();
  ASSERT_NE(made_a_file, nullptr);
  ASSERT_EQ(host->set(idle, "Text", "T120 c d e"), vbhost::Status::ok);
  ASSERT_EQ(host->set(made_a_file, "Text", "T120 c d e"), vbhost::Status::ok);
  ASSERT_EQ(host->set(made_a_file, "FileName", (midi_dir / "kept.mid").string()),
            vbhost::Status::ok);
  ASSERT_EQ(host->set(made_a_file, "Command", "MakeMidiFile"), vbhost::Status::ok);
  ASSERT_EQ(host->number(made_a_file, "Error"), 0);
  start_playing(playing);

  host.reset();
  EXPECT_TRUE(speaker_is_free());
  EXPECT_EQ(kernel::live_global_blocks(), blocks);
  EXPECT_EQ(entries(temp_dir), 0);
  EXPECT_EQ(entries(midi_dir), 1) << "a file the program asked for stays";

  user::ManualClock clock;
  user::ClockInstallation installed(clock);
  const std::size_t frames = sink.frames();
  for (int ms = 0; ms < 2000; ++ms) {
    clock.advance(user::Millis(1));
    EXPECT_EQ(user::pump(), 0) << "a message for a window that has gone";
  }
  EXPECT_EQ(sink.frames(), frames);
}

} // namespace
} // namespace melodi::test
