// The control's sequencer playback, loaded from MELODI$.VBX: the multimedia commands it sends
// (recorded by the command log, which answers as a free sequencer), the life of its temporary
// MIDI file, and a tune rendered by the real sequencer.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/audio/sink.h"
#include "platform/mmsystem/sequencer.h"
#include "tests/fakes/command_log.h"
#include "tests/fakes/test_host.h"
#include "tests/platform/mmsystem/pitch_measure.h"
#include "tests/tools/scratch.h"

namespace {

namespace fs = std::filesystem;
using melodi::mmsystem::CommandLog;
using melodi::mmsystem::McCommand;
using melodi::test::ScopedVariable;
using melodi::test::ScratchFolder;
using melodi::test::TestHost;

constexpr uint32_t kOpenFlags = 0x2202;   // type, element, wait
constexpr uint32_t kStatusFlags = 0x0102; // item, wait
constexpr int32_t kIdle = 525, kPlaying = 526;
constexpr uint16_t kDevice = 1; // the command log's first device ID

// The temporary files of this process: the private folder, in a runtime folder of the test's
// own (XDG_RUNTIME_DIR while the object lives).
class TempFolder {
public:
  // Every temporary file in the folder (the records and locks beside them left out).
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    if (!fs::is_directory(path)) return names;
    for (const auto& entry : fs::directory_iterator(path))
      if (entry.path().filename().string().starts_with("~")) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }

private:
  ScratchFolder scratch_{"seqctl"};
  ScopedVariable runtime_{"XDG_RUNTIME_DIR", scratch_.path().string()};

public:
  const fs::path path = scratch_.path() / "melodi";
};

McCommand open_of(const std::string& element) {
  return {0, win::MCI_OPEN, kOpenFlags, "Sequencer", element, 0};
}
McCommand play(uint32_t flags) {
  return {kDevice, win::MCI_PLAY, flags, "", "", 0};
}
McCommand close(uint32_t flags) {
  return {kDevice, win::MCI_CLOSE, flags, "", "", 0};
}
const McCommand kStop{kDevice, win::MCI_STOP, win::MCI_WAIT, "", "", 0};
const McCommand kStatus{kDevice, win::MCI_STATUS, kStatusFlags, "", "", win::MCI_STATUS_MODE};

} // namespace

namespace melodi::mmsystem {

void PrintTo(const McCommand& c, std::ostream* out) {
  *out << "{device " << c.device << ", command 0x" << std::hex << c.command << ", flags 0x"
       << c.flags << std::dec << ", \"" << c.device_type << "\", \"" << c.element << "\", item "
       << c.item << "}";
}

} // namespace melodi::mmsystem

namespace {

std::string mci_text(uint16_t error) {
  char text[144] = "";
  EXPECT_NE(win::mciGetErrorString(error, text, sizeof text), 0);
  return text;
}

class SequencerControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.loaded());
    hctl = host.create("MELODI$");
    ASSERT_NE(hctl, nullptr);
    ASSERT_EQ(host.text(hctl, "DeviceType"), "Sequencer");
    ASSERT_EQ(host.set(hctl, "Text", kTwoTracks), melodi::vbhost::Status::ok);
    mci.commands.clear();
  }

  void command(const char* word) {
    ASSERT_EQ(host.set(hctl, "Command", word), melodi::vbhost::Status::ok);
  }
  void play_with_wait(bool wait) {
    ASSERT_EQ(host.set(hctl, "Wait", wait ? 1 : 0), melodi::vbhost::Status::ok);
    command("Play");
  }
  // The notify codes of every Done fired so far.
  std::vector<int32_t> done() const {
    std::vector<int32_t> codes;
    for (const auto& event : host.events)
      if (event.name == "Done") codes.push_back(event.args.at(0));
    return codes;
  }
  // The element of the first command, which is the open of a play.
  std::string element() const { return mci.commands.empty() ? "" : mci.commands[0].element; }

  static constexpr const char* kTwoTracks = "T120 O3 c d | O2 e f";

  TempFolder temp;
  CommandLog mci;
  melodi::mmsystem::Installation installed{mci};
  TestHost host{MELODI_VBX};
  vb::HCTL hctl = nullptr;
};

// The name the platform gives a temporary file with the prefix "MLD", in the test's folder.
bool is_mld_name(const TempFolder& temp, const std::string& name) {
  return fs::path(name).parent_path() == temp.path &&
         std::regex_match(fs::path(name).filename().string(), std::regex("~MLD[0-9A-F]{4}\\.TMP"));
}

TEST_F(SequencerControlTest, PlayWithWaitPlaysThroughAndReleasesEverything) {
  play_with_wait(true);
  ASSERT_EQ(mci.commands.size(), 3u);
  EXPECT_TRUE(is_mld_name(temp, element())) << element();
  EXPECT_EQ(mci.commands,
            (std::vector{open_of(element()), play(win::MCI_WAIT), close(win::MCI_WAIT)}));
  EXPECT_EQ(host.number(hctl, "Error"), 0);
  EXPECT_EQ(host.text(hctl, "ErrorMessage"), "Success");
  EXPECT_EQ(done(), std::vector<int32_t>{1});
  EXPECT_EQ(host.number(hctl, "Mode"), kIdle);
  EXPECT_TRUE(temp.files().empty());
  // Nothing is held: the timer does not run and Stop sends nothing.
  host.advance(melodi::user::Millis{1500});
  command("Stop");
  EXPECT_EQ(mci.commands.size(), 3u);
  EXPECT_EQ(done(), std::vector<int32_t>{1});
}

TEST_F(SequencerControlTest, PlayWithoutWaitKeepsTheDeviceAndOneFileUntilStop) {
  play_with_wait(false);
  EXPECT_EQ(mci.commands, (std::vector{open_of(element()), play(0)}));
  EXPECT_EQ(host.number(hctl, "Error"), 0);
  EXPECT_EQ(host.number(hctl, "Mode"), kPlaying);
  EXPECT_TRUE(done().empty());
  ASSERT_EQ(temp.files(), std::vector<std::string>{element()});
  EXPECT_TRUE(is_mld_name(temp, element())) << element();
  // The file holds both tracks: a format 1 header counting two track chunks.
  std::ifstream in(element(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes.substr(0, 14), std::string("MThd\0\0\0\x06\0\x01\0\x02\0\x60", 14));

  command("Stop");
  EXPECT_EQ(mci.commands, (std::vector{open_of(element()), play(0), kStop, close(win::MCI_WAIT)}));
  EXPECT_EQ(done(), std::vector<int32_t>{2});
  EXPECT_EQ(host.number(hctl, "Mode"), kIdle);
  EXPECT_TRUE(temp.files().empty());
  command("Stop"); // the device is no longer this instance's
  EXPECT_EQ(mci.commands.size(), 4u);
  EXPECT_EQ(host.number(hctl, "Error"), 0);
}

TEST_F(SequencerControlTest, TimerPollsTheModeAndEndsTheTuneWhenItStops) {
  mci.mode = win::MCI_MODE_PLAY;
  play_with_wait(false);
  const std::string file = element();
  host.advance(melodi::user::Millis{500});
  EXPECT_EQ(mci.commands, (std::vector{open_of(file), play(0), kStatus}));
  EXPECT_EQ(host.number(hctl, "Mode"), kPlaying);
  EXPECT_TRUE(fs::exists(file));

  mci.mode = win::MCI_MODE_STOP;
  host.advance(melodi::user::Millis{500});
  EXPECT_EQ(mci.commands,
            (std::vector{open_of(file), play(0), kStatus, kStatus, kStop, close(win::MCI_WAIT)}));
  EXPECT_EQ(done(), std::vector<int32_t>{1});
  EXPECT_EQ(host.number(hctl, "Mode"), kIdle);
  EXPECT_TRUE(temp.files().empty());
  host.advance(melodi::user::Millis{1000}); // the timer has gone
  command("Stop");
  EXPECT_EQ(mci.commands.size(), 6u);
  EXPECT_EQ(done(), std::vector<int32_t>{1});
}

TEST_F(SequencerControlTest, AnyStatusButPlayingEndsTheTune) {
  const struct {
    uint32_t mode;
    bool status_fails;
  } rows[] = {{win::MCI_MODE_STOP, false},
              {527, false},
              {529, false},
              {0, false},
              {win::MCI_MODE_PLAY, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " fails " << row.status_fails);
    mci.commands.clear();
    host.events.clear();
    mci.mode = row.mode;
    mci.command_fault.fail_at(row.status_fails ? 3 : 0); // the first status
    play_with_wait(false);
    host.advance(melodi::user::Millis{500});
    ASSERT_EQ(mci.commands.size(), 5u);
    EXPECT_EQ(mci.commands[2].command, win::MCI_STATUS);
    EXPECT_EQ(mci.commands[3].command, win::MCI_STOP);
    EXPECT_EQ(mci.commands[4].command, win::MCI_CLOSE);
    EXPECT_EQ(done(), std::vector<int32_t>{1});
    EXPECT_EQ(host.number(hctl, "Mode"), kIdle);
    EXPECT_TRUE(temp.files().empty());
  }
}

// A device that has gone away: its status fails, whatever it wrote into the block.
class GoneDevice final : public melodi::mmsystem::Backend {
public:
  win::MCIERROR send_command(win::MCIDEVICEID, uint16_t command, uint32_t, void* parms) override {
    if (command != win::MCI_STATUS) return 0;
    static_cast<win::MCI_STATUS_PARMS*>(parms)->dwReturn = win::MCI_MODE_PLAY;
    return melodi::mmsystem::kErrUnknownDevice;
  }
  uint16_t midi_out_devices() override { return 1; }
};

TEST_F(SequencerControlTest, FailedStatusEndsTheTune) {
  play_with_wait(false);
  GoneDevice gone;
  CommandLog log(&gone);
  melodi::mmsystem::Installation installed_gone(log);
  host.advance(melodi::user::Millis{500});
  EXPECT_EQ(log.commands, (std::vector{kStatus, kStop, close(win::MCI_WAIT)}));
  EXPECT_EQ(done(), std::vector<int32_t>{1});
  EXPECT_EQ(host.number(hctl, "Mode"), kIdle);
  EXPECT_TRUE(temp.files().empty());
}

// A refused open or play reports the sequencer's error number (its low 16 bits) with the
// sequencer's text, leaves no device open and no file, and the instance idle.
TEST_F(SequencerControlTest, RefusedOpenOrPlayReleasesWhatItTook) {
  using namespace melodi::mmsystem;
  const struct {
    int fail_at;
    bool wait;
    win::MCIERROR error;
    size_t commands; // sent, with the close of a device that was opened
  } rows[] = {{1, false, kErrNotMidiFile, 1},
              {1, true, kErrDeviceBusy, 1},
              {1, false, 0x00070000 | kErrNoSoundFont, 1},
              {2, false, kErrAudioOutput, 3},
              {2, true, kErrSynthesizer, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "fail at " << row.fail_at << " wait " << row.wait);
    CommandLog mci; // a sequencer of its own for each row, whose first device is 1
    mci.command_fault.fail_at(row.fail_at);
    mci.fail_error = row.error;
    Installation row_installed(mci);
    play_with_wait(row.wait);
    const uint16_t number = row.error & 0xFFFF;
    ASSERT_EQ(mci.commands.size(), row.commands);
    EXPECT_EQ(mci.commands[0], open_of(mci.commands[0].element));
    EXPECT_TRUE(is_mld_name(temp, mci.commands[0].element)) << mci.commands[0].element;
    if (row.commands == 3) {
      const uint32_t flags = row.wait ? win::MCI_WAIT : 0;
      EXPECT_EQ(mci.commands[1], play(flags));
      EXPECT_EQ(mci.commands[2], close(flags));
    }
    EXPECT_EQ(host.number(hctl, "Error"), number);
    EXPECT_EQ(host.text(hctl, "ErrorMessage"), mci_text(number));
    EXPECT_EQ(host.number(hctl, "Mode"), kIdle);
    EXPECT_TRUE(temp.files().empty());
    command("Stop"); // nothing of this instance is open
    EXPECT_EQ(mci.commands.size(), row.commands);
  }
  EXPECT_TRUE(done().empty());
}

TEST_F(SequencerControlTest, StopWithNothingPlayedSendsNothing) {
  command("Stop");
  EXPECT_TRUE(mci.commands.empty());
  EXPECT_TRUE(done().empty());
  EXPECT_EQ(host.number(hctl, "Error"), 0);
}

TEST_F(SequencerControlTest, DestroyingAPlayingInstanceStopsClosesAndDeletes) {
  play_with_wait(false);
  const std::string file = element();
  ASSERT_TRUE(fs::exists(file));
  ASSERT_EQ(host.destroy(hctl), melodi::vbhost::Status::ok);
  EXPECT_EQ(mci.commands, (std::vector{open_of(file), play(0), kStop, close(win::MCI_WAIT)}));
  EXPECT_TRUE(temp.files().empty());
  EXPECT_TRUE(done().empty());
}

TEST(SequencerControlDefaults, DeviceTypeFollowsTheMidiOutputDevices) {
  for (const auto& [devices, name] :
       {std::pair{uint16_t{1}, "Sequencer"}, std::pair{uint16_t{0}, "Speaker"}}) {
    SCOPED_TRACE(name);
    CommandLog mci;
    mci.devices = devices;
    melodi::mmsystem::Installation installed(mci);
    TestHost host(MELODI_VBX);
    ASSERT_TRUE(host.loaded());
    vb::HCTL hctl = host.create("MELODI$");
    ASSERT_NE(hctl, nullptr);
    EXPECT_EQ(host.text(hctl, "DeviceType"), name);
  }
}

// With the real sequencer on the default SoundFont, rendering as fast as the CPU allows. A half
// note at tempo 120 lasts a second; O3 a is 440 Hz and O4 a 880 Hz.
TEST(SequencerControlRender, PlayWithWaitRendersTheTuneAtItsPitches) {
  using namespace melodi::test;
  constexpr int kRate = 44100;
  TempFolder temp;
  melodi::audio::CaptureSink sink(kRate);
  melodi::mmsystem::Sequencer sequencer(
      {melodi::mmsystem::kDefaultSoundFont, &sink, melodi::audio::Pacing::kFast});
  melodi::mmsystem::Installation installed(sequencer);
  TestHost host(MELODI_VBX);
  ASSERT_TRUE(host.loaded());
  vb::HCTL hctl = host.create("MELODI$");
  ASSERT_NE(hctl, nullptr);
  ASSERT_EQ(host.text(hctl, "DeviceType"), "Sequencer");
  ASSERT_EQ(host.set(hctl, "Text", "T120 O3 a2 O4 a2"), melodi::vbhost::Status::ok);
  ASSERT_EQ(host.set(hctl, "Wait", 1), melodi::vbhost::Status::ok);
  ASSERT_EQ(host.set(hctl, "Command", "Play"), melodi::vbhost::Status::ok);
  EXPECT_EQ(host.number(hctl, "Error"), 0) << host.text(hctl, "ErrorMessage");
  EXPECT_EQ(host.number(hctl, "Mode"), kIdle);
  EXPECT_TRUE(temp.files().empty());

  const std::vector<float> s = sink.samples();
  ASSERT_GE(s.size(), 2u * kRate);
  EXPECT_LT(Onset(s, 0, 0.01f), kRate / 100u);
  EXPECT_NEAR(Cents(Pitch(s, kRate / 10, kRate * 6 / 10, kRate, 440), 440), 0, 5);
  EXPECT_NEAR(Cents(Pitch(s, kRate * 11 / 10, kRate * 16 / 10, kRate, 880), 880), 0, 5);
}

} // namespace
