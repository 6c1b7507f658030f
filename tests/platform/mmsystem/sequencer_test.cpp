// The sequencer on FluidSynth with the default SoundFont, driven through the multimedia
// functions and heard through a capture sink.
#include "platform/mmsystem/sequencer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "control/midifile.h"
#include "platform/audio/sink.h"
#include "tests/platform/mmsystem/pitch_measure.h"
#include "tests/tools/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace melodi::mmsystem;
using melodi::audio::CaptureSink;
using melodi::audio::Pacing;

constexpr int kRate = 44100;
constexpr uint16_t kLargestImage = 32767; // the most that GetMidiFileString reports
constexpr uint32_t kOpenFlags = win::MCI_OPEN_TYPE | win::MCI_OPEN_ELEMENT | win::MCI_WAIT;

// A capture sink whose writes wait while the gate is shut, so that a test can hold a play in
// the middle of its sequence.
class GateSink final : public melodi::audio::Sink {
public:
  int sample_rate() const override { return kRate; }
  bool write(const float* data, size_t n) override {
    std::unique_lock lock(mutex_);
    ++writes_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    samples_.insert(samples_.end(), data, data + n);
    return true;
  }
  void wait_for_write() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return writes_ > 0; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  size_t size() {
    std::lock_guard lock(mutex_);
    return samples_.size();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int writes_ = 0;
  std::vector<float> samples_;
};

class SequencerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(win::midiOutGetNumDevs(), 0); // the default backend
  }

  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The Standard MIDI File that the control writes for text.
  std::string tune_file(const std::string& name, const char* text) {
    auto tune = std::make_unique<Tune>(-1);
    tune->TuneInit();
    std::string image(kLargestImage, '\0');
    const int16_t size = GetMidiFileString(tune.get(), text, image.data(), kLargestImage);
    EXPECT_GT(size, 0);
    image.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return file(name, image);
  }

  win::MCIERROR open(const std::string& element, win::MCIDEVICEID& device,
                     const char* type = "Sequencer", uint32_t flags = kOpenFlags) {
    win::MCI_OPEN_PARMS parms;
    parms.lpstrDeviceType = type;
    parms.lpstrElementName = element.c_str();
    const win::MCIERROR error = win::mciSendCommand(0, win::MCI_OPEN, flags, &parms);
    device = parms.wDeviceID;
    return error;
  }

  static win::MCIERROR send(win::MCIDEVICEID device, uint16_t command, uint32_t flags) {
    win::MCI_GENERIC_PARMS parms;
    return win::mciSendCommand(device, command, flags, &parms);
  }

  static win::MCIERROR mode(win::MCIDEVICEID device, uint32_t& mode) {
    win::MCI_STATUS_PARMS parms;
    parms.dwItem = win::MCI_STATUS_MODE;
    const win::MCIERROR error =
        win::mciSendCommand(device, win::MCI_STATUS, win::MCI_STATUS_ITEM | win::MCI_WAIT, &parms);
    mode = parms.dwReturn;
    return error;
  }

  // Renders file as fast as the CPU allows and returns what was heard, in channels channels.
  std::vector<float> render(const std::string& path, int channels = 1) {
    CaptureSink sink(kRate, channels);
    Sequencer sequencer({kDefaultSoundFont, &sink, Pacing::kFast});
    Installation installed(sequencer);
    win::MCIDEVICEID device = 0;
    EXPECT_EQ(open(path, device), 0u);
    EXPECT_EQ(send(device, win::MCI_PLAY, win::MCI_WAIT), 0u);
    EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), 0u);
    return sink.samples();
  }

  melodi::test::ScratchFolder scratch_{"sequencer"};
  const fs::path dir_ = scratch_.path();
};

// A device counts only where the SoundFont can be read; where it cannot, the problem says why.
TEST_F(SequencerTest, CountsADeviceOnlyWhenTheSoundFontCanBeRead) {
  const std::string not_soundfont = file("fake.sf2", "RIFF\x04\0\0\0WAVEfmt ");
  const std::string missing = (dir_ / "missing.sf2").string();
  const struct {
    std::string soundfont;
    uint16_t devices;
    std::string problem;
  } rows[] = {{kDefaultSoundFont, 1, ""},
              {missing, 0, missing + ": No such file or directory"},
              {not_soundfont, 0, not_soundfont + ": not a SoundFont"},
              {dir_.string(), 0, dir_.string() + ": Is a directory"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.soundfont);
    Sequencer sequencer({row.soundfont, nullptr, Pacing::kFast});
    Installation installed(sequencer);
    EXPECT_EQ(win::midiOutGetNumDevs(), row.devices);
    EXPECT_EQ(soundfont_problem(row.soundfont), row.problem);
    EXPECT_EQ(sequencer_problem(row.soundfont),
              row.problem.empty() ? "" : "the SoundFont " + row.problem);
  }
}

// FluidSynth's stereo reaches a stereo sink as it is made, its two channels apart; a mono sink
// gets their mean. The open device knows its sequence's length.
TEST_F(SequencerTest, PlaysInStereoIntoAStereoSink) {
  const std::string path = tune_file("a.mid", "T120 O3 a2 O4 a2");
  const std::vector<float> mono = render(path);
  const std::vector<float> stereo = render(path, 2);
  ASSERT_EQ(stereo.size(), 2 * mono.size());
  float apart = 0;
  for (size_t i = 0; i < mono.size(); ++i) {
    ASSERT_EQ(mono[i], 0.5f * (stereo[2 * i] + stereo[2 * i + 1])) << i;
    apart = std::max(apart, std::abs(stereo[2 * i] - stereo[2 * i + 1]));
  }
  EXPECT_GT(apart, 1e-3f);

  CaptureSink sink(kRate);
  Sequencer sequencer({kDefaultSoundFont, &sink, Pacing::kFast});
  Installation installed(sequencer);
  win::MCIDEVICEID device = 0;
  EXPECT_EQ(sequencer.sequence_seconds(), 0.0);
  ASSERT_EQ(open(path, device), 0u);
  EXPECT_DOUBLE_EQ(sequencer.sequence_seconds(), 2.0); // two half notes at 120
  EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), 0u);
  EXPECT_EQ(sequencer.sequence_seconds(), 0.0);
}

TEST_F(SequencerTest, RefusesAnOpenWithItsOwnErrorNumber) {
  CaptureSink sink(kRate);
  const std::string good = tune_file("good.mid", "T120 c");
  const std::string text = file("text.mid", "T120 O3 a2, not a MIDI file");
  const std::string truncated =
      file("cut.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x20", 22));
  const struct {
    const char* name;
    std::string element;
    const char* type;
    uint32_t flags;
    std::string soundfont;
    melodi::audio::Sink* sink;
    win::MCIERROR error;
  } rows[] = {
      {"missing file", (dir_ / "none.mid").string(), "Sequencer", kOpenFlags, kDefaultSoundFont,
       &sink, kErrFileNotFound},
      {"a directory", dir_.string(), "Sequencer", kOpenFlags, kDefaultSoundFont, &sink,
       kErrFileNotFound},
      {"not MIDI", text, "Sequencer", kOpenFlags, kDefaultSoundFont, &sink, kErrNotMidiFile},
      {"cut short", truncated, "Sequencer", kOpenFlags, kDefaultSoundFont, &sink, kErrNotMidiFile},
      {"other device", good, "WaveAudio", kOpenFlags, kDefaultSoundFont, &sink,
       kErrUnknownDeviceType},
      {"no element flag", good, "Sequencer", win::MCI_OPEN_TYPE, kDefaultSoundFont, &sink,
       kErrBadParameters},
      {"no SoundFont", good, "Sequencer", kOpenFlags, (dir_ / "none.sf2").string(), &sink,
       kErrNoSoundFont},
      {"no audio output", good, "Sequencer", kOpenFlags, kDefaultSoundFont, nullptr,
       kErrNoAudioOutput},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Sequencer sequencer({row.soundfont, row.sink, Pacing::kFast});
    Installation installed(sequencer);
    win::MCIDEVICEID device = 0;
    EXPECT_EQ(open(row.element, device, row.type, row.flags), row.error);
    EXPECT_EQ(device, 0);
    EXPECT_EQ(send(1, win::MCI_PLAY, 0), kErrUnknownDevice);
  }
  EXPECT_TRUE(sink.samples().empty());
}

TEST_F(SequencerTest, KnowsOnlyTheOpenDevice) {
  CaptureSink sink(kRate);
  Sequencer sequencer({kDefaultSoundFont, &sink, Pacing::kFast});
  Installation installed(sequencer);
  const std::string path = tune_file("tune.mid", "T120 c");
  win::MCIDEVICEID device = 0, second = 0;
  ASSERT_EQ(open(path, device, "sequencer"), 0u);
  ASSERT_NE(device, 0);
  EXPECT_EQ(open(path, second), kErrDeviceBusy);
  uint32_t now = 0;
  EXPECT_EQ(mode(device, now), 0u);
  EXPECT_EQ(now, win::MCI_MODE_STOP);
  EXPECT_EQ(mode(device + 1, now), kErrUnknownDevice);
  EXPECT_EQ(send(0, win::MCI_STOP, win::MCI_WAIT), kErrUnknownDevice);
  EXPECT_EQ(send(device, 0x0999, 0), kErrUnknownCommand);
  win::MCI_STATUS_PARMS no_item;
  EXPECT_EQ(win::mciSendCommand(device, win::MCI_STATUS, win::MCI_WAIT, &no_item),
            kErrBadParameters);

  // Close releases the device: its ID is gone, and the next open gets a new one.
  EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), 0u);
  EXPECT_EQ(mode(device, now), kErrUnknownDevice);
  EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), kErrUnknownDevice);
  ASSERT_EQ(open(path, second), 0u);
  EXPECT_NE(second, device);
  EXPECT_TRUE(sink.samples().empty());
}

// The mode reads "playing" while the sequence is on its way and "stopped" once it has ended.
TEST_F(SequencerTest, ReportsPlayingUntilTheSequenceEnds) {
  GateSink sink;
  Sequencer sequencer({kDefaultSoundFont, &sink, Pacing::kFast});
  Installation installed(sequencer);
  win::MCIDEVICEID device = 0;
  ASSERT_EQ(open(tune_file("tune.mid", "T240 c d e"), device), 0u);
  ASSERT_EQ(send(device, win::MCI_PLAY, 0), 0u);
  sink.wait_for_write();
  uint32_t now = 0;
  EXPECT_EQ(mode(device, now), 0u);
  EXPECT_EQ(now, win::MCI_MODE_PLAY);
  sink.open();
  while (mode(device, now) == 0 && now == win::MCI_MODE_PLAY)
    std::this_thread::yield();
  EXPECT_EQ(now, win::MCI_MODE_STOP);
  EXPECT_GE(sink.size(), kRate * 3 / 4u); // three quarter notes at 240 a minute
  EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), 0u);
}

// In real time a stop ends the play long before the sequence would have ended.
TEST_F(SequencerTest, StopSilencesAtOnce) {
  GateSink sink;
  sink.open();
  Sequencer sequencer({kDefaultSoundFont, &sink, Pacing::kRealTime});
  Installation installed(sequencer);
  win::MCIDEVICEID device = 0;
  ASSERT_EQ(open(tune_file("long.mid", "T60 c1 d1 e1 f1 g1 a1 b1 c1"), device), 0u);
  ASSERT_EQ(send(device, win::MCI_PLAY, 0), 0u);
  sink.wait_for_write();
  EXPECT_EQ(send(device, win::MCI_STOP, win::MCI_WAIT), 0u);
  const size_t heard = sink.size();
  EXPECT_LT(heard, 32u * kRate / 2); // well under the 32 seconds of the sequence
  uint32_t now = 0;
  EXPECT_EQ(mode(device, now), 0u);
  EXPECT_EQ(now, win::MCI_MODE_STOP);
  EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), 0u);
  EXPECT_EQ(sink.size(), heard); // nothing came after the stop
}

// A sink that refuses every write, as a full disk does.
class FailingSink final : public melodi::audio::Sink {
public:
  int sample_rate() const override { return kRate; }
  bool write(const float*, size_t) override { return false; }
};

TEST_F(SequencerTest, ReportsAFailingAudioOutput) {
  FailingSink sink;
  Sequencer sequencer({kDefaultSoundFont, &sink, Pacing::kFast});
  Installation installed(sequencer);
  win::MCIDEVICEID device = 0;
  ASSERT_EQ(open(tune_file("tune.mid", "T120 c"), device), 0u);
  EXPECT_EQ(send(device, win::MCI_PLAY, win::MCI_WAIT), kErrAudioOutput);
  uint32_t now = 0;
  EXPECT_EQ(mode(device, now), 0u);
  EXPECT_EQ(now, win::MCI_MODE_STOP);
  EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), 0u);
}

// The loaded SoundFont is kept from one open to the next: a tune played after another (on a
// new synthesizer) sounds to the sample as on a new sequencer (on the synthesizer that loaded
// the SoundFont, lent to the first play). Each open still reads the SoundFont's
// header, and a SoundFont file that has changed is loaded anew (here into one that FluidSynth
// refuses, so a synthesizer kept in error would show).
TEST_F(SequencerTest, KeepsItsSoundFontWhileTheFileStaysTheSame) {
  const std::string soundfont = (dir_ / "copy.sf2").string();
  fs::copy_file(kDefaultSoundFont, soundfont);
  const std::string first = tune_file("first.mid", "T90 O2 L8 cegO3c ML L4 ec");
  const std::string second = tune_file("second.mid", "T120 O3 a2 O4 a2");
  CaptureSink sink(kRate);
  Sequencer sequencer({soundfont, &sink, Pacing::kFast});
  Installation installed(sequencer);
  const auto play = [&](const std::string& path) {
    win::MCIDEVICEID device = 0;
    const win::MCIERROR error = open(path, device);
    if (error == 0) {
      EXPECT_EQ(send(device, win::MCI_PLAY, win::MCI_WAIT), 0u);
      EXPECT_EQ(send(device, win::MCI_CLOSE, win::MCI_WAIT), 0u);
    }
    return error;
  };
  ASSERT_EQ(play(first), 0u);
  const size_t first_size = sink.samples().size();
  ASSERT_EQ(play(second), 0u);
  const std::vector<float> both = sink.samples();
  const std::vector<float> after(both.begin() + static_cast<std::ptrdiff_t>(first_size),
                                 both.end());
  EXPECT_TRUE(after == render(second)) << "the second tune sounds other than on its own";

  file("copy.sf2", "RIFF\x04\0\0\0WAVEfmt "); // no longer a SoundFont
  EXPECT_EQ(play(second), kErrNoSoundFont);
  file("copy.sf2", std::string("RIFF\x04\0\0\0sfbk", 12)); // a header, and nothing more
  EXPECT_EQ(play(second), kErrNoSoundFont);
  fs::copy_file(kDefaultSoundFont, soundfont, fs::copy_options::overwrite_existing);
  EXPECT_EQ(play(second), 0u);
}

// A half note at tempo 120 lasts a second; O3 a is 440 Hz and O4 a 880 Hz.
TEST_F(SequencerTest, PlaysTheTuneAtItsPitchAndTime) {
  using namespace melodi::test;
  const auto s = render(tune_file("a.mid", "T120 O3 a2 O4 a2"));
  ASSERT_GE(s.size(), 2u * kRate);
  EXPECT_LE(s.size(), 3u * kRate + 512); // the sequence, then at most a second of release
  EXPECT_LT(Onset(s, 0, 0.01f), kRate / 100u);
  const size_t second = Onset(s, kRate * 95 / 100, 0.01f);
  EXPECT_GE(second, size_t{kRate});
  EXPECT_LT(second, kRate * 101 / 100u);
  const size_t from = kRate / 10, to = kRate * 6 / 10;
  EXPECT_NEAR(Cents(Pitch(s, from, to, kRate, 440), 440), 0, 5);
  // ... and 440 Hz is the fundamental, not the second partial of a note an octave lower.
  EXPECT_LT(Power(s, from, to, kRate, 220), Power(s, from, to, kRate, 440) / 100);
  EXPECT_NEAR(Cents(Pitch(s, kRate * 11 / 10, kRate * 16 / 10, kRate, 880), 880), 0, 5);
}

// FluidSynth's player takes at most 128 tracks, yet a tune of more plays whole and in time:
// here 129 parts of a rest, then one that sounds after its half note of rest, at its own pitch.
TEST_F(SequencerTest, PlaysATuneOfMoreTracksThanThePlayerTakes) {
  using namespace melodi::test;
  std::string text;
  for (int part = 1; part < 130; ++part)
    text += "T240 L4 P|";
  text += "T240 O3 L2 P a";
  const auto s = render(tune_file("parts.mid", text.c_str()));
  ASSERT_GE(s.size(), size_t{kRate}); // two half notes at 240 a minute
  EXPECT_LE(s.size(), 2u * kRate + 512);
  const size_t onset = Onset(s, 0, 0.01f);
  EXPECT_GE(onset, kRate / 2u);
  EXPECT_LT(onset, kRate * 51 / 100u);
  EXPECT_NEAR(Cents(Pitch(s, kRate * 55 / 100, kRate * 9 / 10, kRate, 440), 440), 0, 5);
}

// The control's files carry every note on channels 1 and 13 and the marker that asks for
// channels 1 to 10 only.
TEST_F(SequencerTest, ChannelThirteenSoundsOnlyWithoutTheMarker) {
  const std::string body("\x00\xC0\x00\x00\x9C\x45\x7F\x83\x00\x9C\x45\x00\x00\xFF\x2F\x00", 16);
  const std::string marker = std::string("\x00\xFF\x7F\x03\x00\x00\x41", 7);
  auto smf = [](const std::string& events) {
    std::string bytes("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0", 21);
    return bytes + static_cast<char>(events.size()) + events;
  };
  const auto marked = render(file("marked.mid", smf(marker + body)));
  const auto unmarked = render(file("unmarked.mid", smf(body)));
  EXPECT_LT(melodi::test::Peak(marked), 1e-6f); // the reverb's floor
  EXPECT_GT(melodi::test::Peak(unmarked), 0.01f);
}

} // namespace
