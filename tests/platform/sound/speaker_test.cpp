// The real sound driver: what it renders (pitch and timing measured in the audio), its queue,
// its threshold status, Stop, and the one-speaker-per-user lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/private_folder.h"
#include "platform/sound/speaker.h"
#include "tests/platform/kernel/private_world.h"
#include "tests/platform/sound/audio_measure.h"

namespace melodi::test {
namespace {

using audio::Pacing;
using sound::Speaker;

constexpr int kRate = 48000;

std::string LockPath() {
  return ::testing::TempDir() + "melodi-speaker-test-" + std::to_string(getpid()) + ".lock";
}

// Keeps every sample, like the capture sink, and lets the test wait for them to arrive.
class WatchedSink final : public audio::Sink {
public:
  int sample_rate() const override { return kRate; }
  bool write(const float* data, size_t n) override {
    {
      std::lock_guard lock(mutex_);
      samples_.insert(samples_.end(), data, data + n);
    }
    arrived_.notify_all();
    return true;
  }
  // Waits until at least n samples have arrived; false if they have not after a minute, which
  // only a driver that stopped playing takes.
  bool wait_for(size_t n) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return samples_.size() >= n; });
  }
  std::vector<float> samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<float> samples_;
};

// A speaker on a capture sink with a lock file of the test's own, opened.
class SpeakerTest : public ::testing::Test {
protected:
  void Open(Pacing pacing) {
    speaker.reset();
    capture = std::make_unique<audio::CaptureSink>(kRate);
    Open(pacing, capture.get());
  }
  void Open(Pacing pacing, audio::Sink* sink) {
    speaker.reset();
    speaker = std::make_unique<Speaker>(sound::SpeakerOptions{sink, pacing, LockPath()});
    ASSERT_EQ(speaker->open_sound(), 1);
    ASSERT_EQ(speaker->set_voice_queue_size(1, 18 * 100), 0);
  }
  // Queues the pieces (note, length) at tempo and mode, plays them as fast as possible and
  // returns the audio.
  std::vector<float> Render(int16_t tempo, int16_t mode,
                            const std::vector<std::pair<int16_t, int16_t>>& pieces) {
    Open(Pacing::kFast);
    EXPECT_EQ(speaker->set_voice_accent(1, tempo, 255, mode, 0), 0);
    for (auto [note, length] : pieces)
      EXPECT_EQ(speaker->set_voice_note(1, note, length, 1), 0);
    EXPECT_EQ(speaker->start_sound(), 0);
    speaker->wait_idle();
    return capture->samples();
  }
  void TearDown() override {
    speaker.reset();
    std::filesystem::remove(LockPath());
  }

  std::unique_ptr<audio::CaptureSink> capture;
  WatchedSink watched;
  audio::CaptureSink stereo{kRate, 2};
  std::unique_ptr<Speaker> speaker;
};

TEST_F(SpeakerTest, EveryDriverNoteSoundsAtItsPitch) {
  std::vector<std::pair<int16_t, int16_t>> pieces;
  for (int16_t note = 1; note <= 84; ++note)
    pieces.push_back({note, 4});
  const std::vector<float> audio = Render(120, win::S_NORMAL, pieces);
  ASSERT_EQ(audio.size(), 84u * kRate / 2);
  for (int note = 1; note <= 84; ++note) {
    SCOPED_TRACE(note);
    const auto begin = static_cast<size_t>((note - 1) * kRate / 2);
    const double expected = 440.0 * std::pow(2.0, (note + 35 - 69) / 12.0); // MIDI note n + 35
    const double f = Frequency(audio, begin, begin + kRate * 7 / 16 - 100, kRate);
    EXPECT_LT(std::abs(Cents(f, expected)), 1.0) << f << " Hz";
  }
  const double a = Frequency(audio, 33 * kRate / 2, 33 * kRate / 2 + kRate * 7 / 16 - 100, kRate);
  EXPECT_LT(std::abs(Cents(a, 440.0)), 1.0) << "driver note 34 is the a of octave 3";
}

TEST_F(SpeakerTest, HoldsNoHarmonicAtOrAboveHalfTheRate) {
  // Driver note 84 (7,902 Hz) keeps only harmonics 1 and 3 below 24 kHz; a square wave cut
  // there keeps its samples within the peak, while an aliased one would show energy at
  // 48000 - 5 x 7902 = 8,490 Hz. Check that the tone is the sum of its two harmonics.
  const std::vector<float> audio = Render(120, win::S_LEGATO, {{84, 4}});
  const double f = 440.0 * std::pow(2.0, 50 / 12.0);
  double err = 0, power = 0;
  double c1 = 0, s1 = 0, c3 = 0, s3 = 0;
  const size_t n = kRate / 4;
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * std::numbers::pi * f * static_cast<double>(i) / kRate;
    c1 += audio[i] * std::cos(w), s1 += audio[i] * std::sin(w);
    c3 += audio[i] * std::cos(3 * w), s3 += audio[i] * std::sin(3 * w);
  }
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * std::numbers::pi * f * static_cast<double>(i) / kRate;
    const double model =
        2.0 / static_cast<double>(n) *
        (c1 * std::cos(w) + s1 * std::sin(w) + c3 * std::cos(3 * w) + s3 * std::sin(3 * w));
    err += (audio[i] - model) * (audio[i] - model);
    power += audio[i] * audio[i];
  }
  EXPECT_LT(err / power, 1e-4) << "energy outside the two harmonics";
  EXPECT_NEAR(std::hypot(c3, s3) / std::hypot(c1, s1), 1.0 / 3, 0.01);
}

TEST_F(SpeakerTest, PiecesLastTheirLengthAndSoundForTheirArticulation) {
  struct Case {
    const char* name;
    int16_t tempo, mode, length;
    double piece_seconds, sounding_seconds;
  } const cases[] = {
      {"quarter at T120, normal", 120, win::S_NORMAL, 4, 0.5, 0.5 * 7 / 8},
      {"quarter at T120, staccato", 120, win::S_STACCATO, 4, 0.5, 0.5 * 5 / 8},
      {"quarter at T120, legato", 120, win::S_LEGATO, 4, 0.5, 0.5},
      {"triplet eighth at T200", 200, win::S_NORMAL, 12, 0.1, 0.1 * 7 / 8},
      {"tempo 0 plays at 32", 0, win::S_NORMAL, 64, 240.0 / (32 * 64), 240.0 / (32 * 64) * 7 / 8},
      {"negative tempo plays at 32", -5, win::S_LEGATO, 16, 0.46875, 0.46875},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> audio = Render(c.tempo, c.mode, {{34, c.length}, {34, c.length}});
    ASSERT_NEAR(static_cast<double>(audio.size()), 2 * c.piece_seconds * kRate, 1);
    const size_t piece = static_cast<size_t>(std::lround(c.piece_seconds * kRate));
    for (size_t begin : {size_t{0}, piece}) {
      const Span s = Sounding(audio, begin, begin + piece);
      // a tone after silence starts on its zero crossing
      EXPECT_NEAR(static_cast<double>(s.begin), static_cast<double>(begin), 1);
      EXPECT_NEAR(static_cast<double>(s.end - s.begin) / kRate, c.sounding_seconds, 0.001);
    }
  }
}

TEST_F(SpeakerTest, NotesOutsideTheRangePlayAsRests) {
  const std::vector<float> audio = Render(240, win::S_LEGATO, {{0, 8}, {-11, 8}, {85, 8}, {34, 8}});
  ASSERT_EQ(audio.size(), 4u * kRate / 8);
  EXPECT_EQ(Sounding(audio, 0, 3 * kRate / 8).end, 0u);
  EXPECT_NEAR(static_cast<double>(Sounding(audio, 3 * kRate / 8, audio.size()).begin),
              3.0 * kRate / 8, 1);
}

TEST_F(SpeakerTest, LongTunesDoNotDrift) {
  // A 1/24 at T97 lasts 4,948.45 frames: rounding each piece would drift 135 frames in 300.
  std::vector<std::pair<int16_t, int16_t>> pieces(300, {30, 24});
  const std::vector<float> audio = Render(97, win::S_NORMAL, pieces);
  const double piece = kRate * 240.0 / (97 * 24);
  EXPECT_NEAR(static_cast<double>(audio.size()), 300 * piece, 1);
  const double last_begin = 299 * piece;
  EXPECT_NEAR(static_cast<double>(
                  Sounding(audio, static_cast<size_t>(last_begin) - 10, audio.size()).begin),
              last_begin, 1.5);
}

TEST_F(SpeakerTest, ThresholdStatusTurnsWhenTheLastNoteBegins) {
  Open(Pacing::kManual);
  EXPECT_EQ(speaker->get_threshold_status(), 0) << "threshold 0 until set";
  speaker->set_voice_threshold(1, 1);
  EXPECT_EQ(speaker->get_threshold_status(), 1) << "an empty queue is below 1";
  speaker->set_voice_accent(1, 120, 255, win::S_NORMAL, 0);
  speaker->set_voice_note(1, 34, 4, 1);
  speaker->set_voice_note(1, 0, 4, 1);
  EXPECT_EQ(speaker->get_threshold_status(), 0);
  speaker->start_sound();
  speaker->advance(kRate / 4); // into the first note: the rest still waits
  EXPECT_EQ(speaker->get_threshold_status(), 0);
  speaker->advance(kRate / 2); // into the rest: nothing waits
  EXPECT_EQ(speaker->get_threshold_status(), 1);
}

// A caller that polls the status in a loop, as a waiting play does, is made to sleep while the
// notes play: a quarter of a second of them takes a few dozen polls, not millions.
TEST_F(SpeakerTest, APollWaitsWhileTheNotesPlay) {
  Open(Pacing::kRealTime, &watched);
  speaker->set_voice_threshold(1, 1);
  speaker->set_voice_accent(1, 240, 255, win::S_NORMAL, 0);
  speaker->set_voice_note(1, 34, 4, 1); // a quarter of a second
  speaker->set_voice_note(1, 0, 4, 1);
  EXPECT_DOUBLE_EQ(speaker->run_seconds(), 0.5);
  speaker->start_sound();
  long polls = 1;
  while (speaker->get_threshold_status() == 0)
    ++polls;
  EXPECT_LT(polls, 250) << "the poll did not wait";
  EXPECT_GE(watched.samples().size(), size_t{kRate / 4}) << "the rest has begun";
  EXPECT_DOUBLE_EQ(speaker->run_seconds(), 0.5) << "the run's length, not what is left of it";
  speaker->wait_idle();
  EXPECT_EQ(speaker->run_seconds(), 0.0);
}

// In real time, the wait for a queue that ends in rests is over once its last tone has been
// heard: the tone's frames are all in the sink, and only a little of the rests after them.
// As fast as the CPU allows, it is the wait for the whole queue.
TEST_F(SpeakerTest, TheWaitToBeHeardEndsWithTheLastTone) {
  Open(Pacing::kRealTime, &watched);
  speaker->set_voice_accent(1, 240, 255, win::S_LEGATO, 0);
  speaker->set_voice_note(1, 34, 4, 1); // a quarter of a second
  speaker->set_voice_note(1, 0, 1, 1);  // then a second of rest, and another
  speaker->set_voice_note(1, 0, 1, 1);
  speaker->start_sound();
  speaker->wait_heard();
  const size_t heard = watched.samples().size();
  EXPECT_GE(heard, size_t{kRate / 4});
  EXPECT_LT(heard, size_t{kRate / 4 + kRate}) << "the wait went on into the rests";
  speaker->stop_sound();

  const std::vector<float> all = Render(240, win::S_LEGATO, {{34, 4}, {0, 1}});
  Open(Pacing::kFast);
  speaker->set_voice_accent(1, 240, 255, win::S_LEGATO, 0);
  speaker->set_voice_note(1, 34, 4, 1);
  speaker->set_voice_note(1, 0, 1, 1);
  speaker->start_sound();
  speaker->wait_heard();
  EXPECT_EQ(capture->samples().size(), all.size());
}

// Into a stereo sink the voice sounds on both channels alike.
TEST_F(SpeakerTest, SoundsOnEveryChannelOfTheSink) {
  Open(Pacing::kFast, &stereo);
  speaker->set_voice_accent(1, 120, 255, win::S_NORMAL, 0);
  speaker->set_voice_note(1, 34, 8, 1); // a quarter of a second
  speaker->start_sound();
  speaker->wait_idle();
  const std::vector<float> frames = stereo.samples();
  ASSERT_EQ(frames.size(), 2u * kRate / 4);
  float peak = 0;
  for (size_t i = 0; i < frames.size(); i += 2) {
    ASSERT_EQ(frames[i], frames[i + 1]) << i;
    peak = std::max(peak, frames[i]);
  }
  EXPECT_GT(peak, 0.1f);
}

TEST_F(SpeakerTest, StopSilencesAtOnce) {
  Open(Pacing::kManual);
  speaker->set_voice_threshold(1, 1);
  speaker->set_voice_accent(1, 32, 255, win::S_LEGATO, 0);
  speaker->set_voice_note(1, 34, 1, 1); // 7.5 seconds
  speaker->set_voice_note(1, 40, 1, 1);
  speaker->start_sound();
  speaker->advance(kRate / 10);
  const size_t heard = capture->samples().size();
  EXPECT_EQ(speaker->stop_sound(), 0);
  EXPECT_EQ(speaker->get_threshold_status(), 1) << "the queue is empty";
  speaker->advance(kRate);
  EXPECT_EQ(capture->samples().size(), heard);
  EXPECT_EQ(speaker->start_sound(), 0);
  speaker->advance(kRate);
  EXPECT_EQ(capture->samples().size(), heard) << "nothing of the stopped tune is left";
}

TEST_F(SpeakerTest, StopSilencesThePlayingThreadAtOnce) {
  Open(Pacing::kRealTime, &watched);
  speaker->set_voice_accent(1, 32, 255, win::S_LEGATO, 0);
  speaker->set_voice_note(1, 34, 1, 1); // 7.5 seconds
  const auto begun = std::chrono::steady_clock::now();
  speaker->start_sound();
  ASSERT_TRUE(watched.wait_for(kRate / 10));
  speaker->stop_sound();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begun;
  const size_t heard = watched.samples().size();
  EXPECT_GE(heard, size_t{kRate / 10});
  // Real time: the driver writes no more than a tenth of a second ahead of the clock, however
  // late this thread ran.
  EXPECT_LE(heard, (elapsed.count() + 0.1) * kRate) << "real time, not as fast as possible";

  // The next tune, a rest, follows the stopped one's last sample directly: nothing of the
  // stopped tune reached the sink after Stop returned.
  speaker->set_voice_accent(1, 255, 255, win::S_NORMAL, 0);
  speaker->set_voice_note(1, 0, 64, 1);
  speaker->start_sound();
  speaker->wait_idle();
  const std::vector<float> audio = watched.samples();
  ASSERT_EQ(audio.size(), heard + static_cast<size_t>(std::lround(kRate * 240.0 / (255 * 64))));
  EXPECT_EQ(Sounding(audio, heard, audio.size()).end, 0u);
}

TEST_F(SpeakerTest, QueueOfEighteenBytesANoteHoldsTheWorstCase) {
  for (int notes : {1, 2, 500}) {
    SCOPED_TRACE(notes);
    Open(Pacing::kManual);
    ASSERT_EQ(speaker->set_voice_queue_size(1, static_cast<int16_t>(18 * notes)), 0);
    // What the player queues for held dotted notes of hold 3: an accent, then per note a
    // legato accent, four pieces, the note's own accent and the last piece; two rests.
    EXPECT_EQ(speaker->set_voice_accent(1, 120, 255, 0, 0), 0);
    for (int i = 0; i < notes; ++i) {
      EXPECT_EQ(speaker->set_voice_accent(1, 120, 255, 1, 0), 0);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(speaker->set_voice_note(1, 30, 4, 1), 0);
      EXPECT_EQ(speaker->set_voice_accent(1, 120, 255, 0, 0), 0);
      EXPECT_EQ(speaker->set_voice_note(1, 30, 2, 1), 0);
    }
    EXPECT_EQ(speaker->set_voice_note(1, 0, 4, 1), 0);
    EXPECT_EQ(speaker->set_voice_note(1, 0, 4, 1), 0);
    speaker.reset();
  }
  Open(Pacing::kManual);
  ASSERT_EQ(speaker->set_voice_queue_size(1, 4), 0);
  EXPECT_EQ(speaker->set_voice_note(1, 30, 4, 1), 0);
  EXPECT_EQ(speaker->set_voice_note(1, 30, 4, 1), 0);
  EXPECT_EQ(speaker->set_voice_note(1, 30, 4, 1), sound::kQueueFull);
  EXPECT_EQ(speaker->set_voice_queue_size(1, 2), sound::kBadArgument) << "smaller than held";
}

TEST_F(SpeakerTest, RefusesBadCalls) {
  audio::NullSink sink(kRate);
  Speaker closed({&sink, Pacing::kManual, LockPath()});
  EXPECT_EQ(closed.set_voice_note(1, 30, 4, 1), sound::kUnavailable);
  EXPECT_EQ(closed.start_sound(), sound::kUnavailable);
  Open(Pacing::kManual);
  EXPECT_EQ(speaker->set_voice_note(2, 30, 4, 1), sound::kBadArgument);
  EXPECT_EQ(speaker->set_voice_note(1, 30, 0, 1), sound::kBadArgument);
  EXPECT_EQ(speaker->set_voice_note(1, 30, 4, 2), sound::kBadArgument);
  EXPECT_EQ(speaker->set_voice_accent(1, 120, 256, 0, 0), sound::kBadArgument);
  EXPECT_EQ(speaker->set_voice_accent(1, 120, 255, 3, 0), sound::kBadArgument);
  EXPECT_EQ(speaker->set_voice_queue_size(1, -1), sound::kBadArgument);
  speaker->set_voice_note(1, 30, 4, 1);
  speaker->start_sound();
  EXPECT_EQ(speaker->set_voice_queue_size(1, 100), sound::kActive);
}

TEST_F(SpeakerTest, OneSpeakerAtATime) {
  Open(Pacing::kManual);
  Speaker other({capture.get(), Pacing::kManual, LockPath()});
  EXPECT_LT(other.open_sound(), 0);
  EXPECT_LT(speaker->open_sound(), 0) << "already open";
  speaker->close_sound();
  EXPECT_EQ(other.open_sound(), 1);
}

// A speaker that is not exclusive (one that plays into a file) takes no lock: any number
// open at once, beside the one that holds the lock.
TEST_F(SpeakerTest, OneThatIsNotExclusiveTakesNoLock) {
  audio::NullSink sink(kRate);
  Speaker first({&sink, Pacing::kManual, LockPath(), false});
  Speaker second({&sink, Pacing::kManual, LockPath(), false});
  EXPECT_EQ(first.open_sound(), 1);
  EXPECT_EQ(second.open_sound(), 1);
  EXPECT_FALSE(std::filesystem::exists(LockPath()));
  EXPECT_LT(first.open_sound(), 0) << "already open";
  Open(Pacing::kManual);
  EXPECT_EQ(second.set_voice_note(1, 30, 4, 1), 0);
  second.close_sound();
  EXPECT_EQ(second.set_voice_note(1, 30, 4, 1), sound::kUnavailable);
}

TEST_F(SpeakerTest, RefusesALockFileThatIsALinkOrAnotherUsers) {
  const std::string target = LockPath() + ".target";
  const std::string link = LockPath() + ".link";
  std::filesystem::remove(link);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  audio::NullSink sink(kRate);
  Speaker linked({&sink, Pacing::kManual, link});
  EXPECT_LT(linked.open_sound(), 0);
  EXPECT_FALSE(std::filesystem::exists(target)) << "the link was followed";
  std::filesystem::remove(link);
  if (geteuid() != 0) return; // only root can give a file to another user
  const std::string foreign = LockPath() + ".foreign";
  const int fd = open(foreign.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchown(fd, 65534, 65534), 0);
  close(fd);
  Speaker other({&sink, Pacing::kManual, foreign});
  EXPECT_LT(other.open_sound(), 0);
  std::filesystem::remove(foreign);
}

TEST_F(SpeakerTest, TheSpeakerComesBackWhenItsHolderDies) {
  const std::string lock_path = LockPath(); // named after this process, so taken before fork
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    audio::NullSink sink(kRate);
    Speaker held({&sink, Pacing::kManual, lock_path});
    const char ok = held.open_sound() == 1 ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  audio::NullSink sink(kRate);
  Speaker mine({&sink, Pacing::kManual, lock_path});
  EXPECT_LT(mine.open_sound(), 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(mine.open_sound(), 1);
  close(ready[0]);
  close(ready[1]);
}

// Without XDG_RUNTIME_DIR the lock is in a private folder of the user's that TMPDIR does not
// move, so two speakers of one user never both open.
TEST(SpeakerLock, IsOnePerUserWhateverTmpdirSays) {
  PrivateWorld world;
  audio::NullSink sink(kRate);
  Speaker first({&sink, Pacing::kManual, {}});
  ASSERT_EQ(first.open_sound(), 1);
  std::filesystem::create_directory(world.base / "other");
  world.set("TMPDIR", (world.base / "other").string());
  Speaker second({&sink, Pacing::kManual, {}});
  EXPECT_LT(second.open_sound(), 0);
  first.close_sound();
  EXPECT_EQ(second.open_sound(), 1);
  EXPECT_TRUE(std::filesystem::exists(world.private_path() / "speaker.lock"));
}

// A name planted where the private folder goes keeps the speaker closed, and nothing is made
// through a link.
TEST(SpeakerLock, APlantedPrivateFolderKeepsTheSpeakerClosed) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a folder others can write");
    PrivateWorld world;
    const std::filesystem::path elsewhere = world.base / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    if (link)
      std::filesystem::create_directory_symlink(elsewhere, world.private_path());
    else
      std::filesystem::create_directory(world.private_path());
    std::filesystem::permissions(link ? elsewhere : world.private_path(),
                                 std::filesystem::perms::all);
    audio::NullSink sink(kRate);
    Speaker speaker({&sink, Pacing::kManual, {}});
    EXPECT_LT(speaker.open_sound(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(kernel::private_folder().error.starts_with(world.private_path().string() +
                                                           ": not a private folder of this user"));
  }
}

} // namespace
} // namespace melodi::test
