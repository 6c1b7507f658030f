// What an instance holds and gives back: destruction while playing, the one speaker shared by
// several instances, and string properties of any length.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/memory.h"
#include "tests/control/control_host.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

// These tests drive the control through host calls, then check what it holds: live global blocks,
// sound calls counted by name, and properties read back. Mode reads 526 while a tune plays and 525
// otherwise. Counts are mostly compared with a snapshot taken just before the step under test,
// because the fixture's own instance, hctl, already exists by then.
constexpr char kTune[] = "T240 c d e";

TEST_F(ControlTest, DestroyingAPlayingInstanceStopsTheVoiceAndReleasesItsRecord) {
  // This baseline already includes the record of hctl, so destroying it must bring the count to
  // one less.
  const std::size_t blocks = kernel::live_global_blocks();
  set("Text", kTune);
  command("Play");
  ASSERT_EQ(number("Mode"), 526);
  const long closes = called("CloseSound");
  ASSERT_EQ(host.destroy(hctl), vbhost::Status::ok);
  EXPECT_EQ(called("StopSound"), 1);
  EXPECT_EQ(called("CloseSound"), closes + 1);
  EXPECT_EQ(kernel::live_global_blocks(), blocks - 1);
  EXPECT_TRUE(done.empty());
  // With this answer a playing tune counts as finished, so a timer left running would raise Done
  // on the tick below.
  sound.answers.get_threshold_status = 1;
  tick(1000); // no timer of the destroyed instance is left to fire
  EXPECT_TRUE(done.empty());
}

TEST_F(ControlTest, AnInstanceThatCannotHaveItsTuneRecordIsRefused) {
  const std::size_t blocks = kernel::live_global_blocks();
  // Fails the next global allocation, which the new instance needs for its record.
  kernel::global_alloc_fault().fail_at(1);
  vb::HCTL refused = nullptr;
  EXPECT_EQ(host.create("MELODI$", &refused), vbhost::Status::create_failed);
  EXPECT_EQ(kernel::live_global_blocks(), blocks);
}

TEST_F(ControlTest, TheSpeakerBelongsToTheInstanceWhoseTunePlays) {
  vb::HCTL other = nullptr;
  ASSERT_EQ(host.create("MELODI$", &other), vbhost::Status::ok);
  set("Text", kTune);
  ASSERT_EQ(host.set(other, "Text", std::string(kTune)), vbhost::Status::ok);
  command("Play");
  ASSERT_EQ(number("Mode"), 526);
  const long starts = called("StartSound");
  const long closes = called("CloseSound");

  vbhost::Value value;
  // The host reports ok even though Play is refused; the refusal shows only in the instance's
  // Error.
  ASSERT_EQ(host.set(other, "Command", std::string("Play")), vbhost::Status::ok);
  ASSERT_EQ(host.get(other, "Error", &value), vbhost::Status::ok);
  EXPECT_EQ(std::get<int32_t>(value), 20002);
  ASSERT_EQ(host.get(other, "Mode", &value), vbhost::Status::ok);
  EXPECT_EQ(std::get<int32_t>(value), 525);
  ASSERT_EQ(host.set(other, "Command", std::string("Stop")), vbhost::Status::ok);
  EXPECT_EQ(called("StartSound"), starts);
  EXPECT_EQ(called("CloseSound"), closes); // the other's Stop left this tune alone
  EXPECT_EQ(number("Mode"), 526);

  command("Stop");
  ASSERT_EQ(host.set(other, "Command", std::string("Play")), vbhost::Status::ok);
  ASSERT_EQ(host.get(other, "Error", &value), vbhost::Status::ok);
  EXPECT_EQ(std::get<int32_t>(value), 0);
  EXPECT_EQ(host.destroy(other), vbhost::Status::ok);
}

TEST_F(ControlTest, ASpeakerHeldByAnotherProcessGives20002) {
  sound.answers.open_sound = -1;
  set("Text", kTune);
  command("Play");
  EXPECT_EQ(number("Error"), 20002);
  EXPECT_EQ(text("ErrorMessage"), "The Speaker Device is currently busy, try again later");
  EXPECT_EQ(number("Mode"), 525);
  EXPECT_TRUE(done.empty());
}

TEST_F(ControlTest, StringPropertiesOfTheLargestSize) {
  // 4 letters and 65531 spaces make 65535 characters, the most a 16-bit length can count; the
  // padding must not hide the command word.
  const std::string command_word = "Play" + std::string(65531, ' ');
  set("Text", kTune);
  command(command_word);
  EXPECT_EQ(number("Mode"), 526);
  command("Stop");

  std::string notes;
  while (notes.size() < 60000)
    notes += "c ";
  set("Text", notes);
  EXPECT_EQ(number("InfoCode"), 500); // the decode stopped at the note limit
  // The window keeps all 60000 characters, although the decode stopped early.
  EXPECT_EQ(win::SendMessage(host.window(hctl), win::WM_GETTEXTLENGTH, 0, 0), 60000);

  const ScratchFolder dir{"long-name"};
  const std::string folder = (dir.path() / "").string();
  set("FileName", folder + std::string(65535 - folder.size(), 'f'));
  set("Text", kTune);
  command("MakeMidiFile");
  EXPECT_EQ(number("Error"), 0);
  // The name was padded to 65535 characters, but the file made bears only the first 143 of them,
  // folder included.
  EXPECT_TRUE(std::filesystem::exists(folder + std::string(143 - folder.size(), 'f')));
}

} // namespace
} // namespace melodi::test
