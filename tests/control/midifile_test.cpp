// The file image of a tune text, and MakeMidiFile over recording file and string backends:
// the two buffer attempts, and every failure on the way reported and leaving no file.
#include <gtest/gtest.h>

#include <string>

#include "control/midifile.h"
#include "tests/control/record_util.h"
#include "tests/fakes/kernel_fake.h"
#include "tests/fakes/vbhost_fake.h"
#include "tests/tools/bytes.h"
#include "tests/tools/smf.h"
#include "tune/probe.h"

namespace {

using melodi::FaultSwitch;
using melodi::test::Bytes;
using melodi::test::BytesOf;
using melodi::test::KernelFake;
using melodi::test::NewControlRecord;
using melodi::test::Smf;
using melodi::test::ToHex;
using melodi::test::VbHostFake;

struct Image {
  int16_t size;
  Bytes bytes;
};

Image Build(const std::string& text, uint16_t room = 32768) {
  auto tune = NewControlRecord();
  std::string buff(room, '\0');
  int16_t size = GetMidiFileString(tune.get(), text.c_str(), buff.data(), room);
  return {size, BytesOf(buff.data(), size > 0 ? static_cast<std::size_t>(size) : 0)};
}

Smf Read(const Image& image) {
  std::string error;
  auto smf = melodi::test::ReadSmf(image.bytes, error);
  EXPECT_TRUE(smf) << error;
  return smf.value_or(Smf{});
}

// n quarter notes in a row, alternating two pitches: 16 bytes of events each.
std::string Notes(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += i % 2 ? "c " : "d ";
  return text;
}

std::string Parts(int count, const std::string& part) {
  std::string text = part;
  for (int i = 1; i < count; ++i)
    text += "|" + part;
  return text;
}

TEST(GetMidiFileString, WritesFormatZeroForOnePart) {
  Image image = Build("T120 c");
  ASSERT_GT(image.size, 14);
  EXPECT_EQ(ToHex(Bytes(image.bytes.begin(), image.bytes.begin() + 14)),
            "4D 54 68 64 00 00 00 06 00 00 00 01 00 60");
  EXPECT_EQ(Read(image).tracks.size(), 1u);
}

// Only the first track carries time signature, tempo, programs and volumes; every track opens
// with the sequencer-specific event and plays on channels 1 and 13.
TEST(GetMidiFileString, WritesOneTrackPerPartInFormatOne) {
  Image image = Build("c|e|g");
  EXPECT_EQ(ToHex(Bytes(image.bytes.begin() + 8, image.bytes.begin() + 12)), "00 01 00 03");
  Smf smf = Read(image);
  ASSERT_EQ(smf.tracks.size(), 3u);
  const int notes[] = {60, 64, 67};
  for (std::size_t t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    const auto& events = smf.tracks[t].events;
    EXPECT_EQ(events[0].meta_type, 0x7F);
    EXPECT_EQ(events.size(), t == 0 ? 12u : 6u);
    const auto& on = events[t == 0 ? 7 : 1];
    EXPECT_EQ(on.status, 0x90);
    EXPECT_EQ(on.data[0], notes[t]);
    EXPECT_EQ(events[t == 0 ? 8 : 2].status, 0x9C);
  }
}

TEST(GetMidiFileString, GivesAnEmptyLastPartItsOwnTrack) {
  Image image = Build("c|");
  Smf smf = Read(image);
  ASSERT_EQ(smf.tracks.size(), 2u);
  Bytes last(image.bytes.end() - 19, image.bytes.end());
  EXPECT_EQ(ToHex(last), "4D 54 72 6B 00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00");
}

// The count fills both bytes, so a file of 300 tracks says 300, not 44.
TEST(GetMidiFileString, CountsTracksInSixteenBits) {
  Image image = Build(Parts(300, "c"));
  EXPECT_EQ(ToHex(Bytes(image.bytes.begin() + 8, image.bytes.begin() + 12)), "00 01 01 2C");
  EXPECT_EQ(Read(image).tracks.size(), 300u);
}

// Each part starts from the decoder's defaults; a time signature carries over to later parts.
TEST(GetMidiFileString, LeavesTheLastPartsDecodeInTheRecord) {
  auto tune = NewControlRecord();
  std::string buff(16384, '\0');
  ASSERT_GT(GetMidiFileString(tune.get(), "TS3/4 c d|e P f O9", buff.data(), 16384), 0);
  TuneProbe probe(*tune);
  EXPECT_EQ(probe.TuneNoteNum(), 2);
  EXPECT_EQ(probe.TuneNote(2), 41);
  EXPECT_EQ(probe.TuneInfoCode(), 508);
  EXPECT_EQ(probe.TuneTimeSigTop(), 3);
}

// Every track asks for 52 bytes of room at its start: the last track here, "e" without tempo
// information, is 35 bytes, so the image needs 17 bytes more than its size.
TEST(GetMidiFileString, FailsWhenTheImageDoesNotFit) {
  Image full = Build("c d|e");
  ASSERT_GT(full.size, 0);
  ASSERT_EQ(Read(full).tracks.back().length + 8, 35u);
  for (uint16_t room : {uint16_t{0}, uint16_t{13}, uint16_t{14}, uint16_t(full.size + 16)}) {
    EXPECT_EQ(Build("c d|e", room).size, -1) << room;
  }
  EXPECT_EQ(Build("c d|e", uint16_t(full.size + 17)).bytes, full.bytes);
}

class MakeMidiFileTest : public ::testing::Test {
protected:
  int16_t Make(const std::string& text) {
    auto tune = NewControlRecord();
    return MakeMidiFile("song.mid", tune.get(), text.c_str());
  }
  void ExpectNothingLeft() {
    EXPECT_EQ(strings.live, 0);
    EXPECT_EQ(files.open_files(), 0u);
  }
  KernelFake files;
  VbHostFake strings;
};

TEST_F(MakeMidiFileTest, WritesTheImageWithOneWrite) {
  ASSERT_EQ(Make("c|e|g"), 0);
  Image image = Build("c|e|g");
  EXPECT_EQ(files.calls, (std::vector<std::string>{
                             "create song.mid", "write " + std::to_string(image.size), "close"}));
  EXPECT_TRUE(files.files["song.mid"] == std::string(image.bytes.begin(), image.bytes.end()));
  EXPECT_EQ(strings.created, std::vector<uint16_t>{16384});
  ExpectNothingLeft();
}

// Three tracks of 500 notes (about 24 KB) need the second buffer; the file holds its image.
TEST_F(MakeMidiFileTest, TriesAgainInThirtyTwoKilobytes) {
  std::string text = Parts(3, Notes(500));
  ASSERT_EQ(Make(text), 0);
  EXPECT_EQ(strings.created, (std::vector<uint16_t>{16384, 32768}));
  Image image = Build(text);
  ASSERT_GT(image.size, 16384);
  EXPECT_TRUE(files.files["song.mid"] == std::string(image.bytes.begin(), image.bytes.end()));
  ExpectNothingLeft();
}

TEST_F(MakeMidiFileTest, RefusesAnImageThatFitsNeitherBuffer) {
  EXPECT_EQ(Make(Parts(5, Notes(500))), kErrWritingMidiFile);
  EXPECT_TRUE(files.calls.empty()) << "no file may be touched";
  ExpectNothingLeft();
}

struct FaultRow {
  const char* name;
  FaultSwitch KernelFake::*kernel_switch;
  FaultSwitch VbHostFake::*host_switch;
  int at;
  int16_t result;
  bool file_touched; // _lcreat was called
};

TEST_F(MakeMidiFileTest, ReportsEveryFailureAndKeepsNoFile) {
  const FaultRow rows[] = {
      {"create fails", &KernelFake::create_fault, nullptr, 1, kErrCreatingMidiFile, true},
      {"write fails", &KernelFake::write_fault, nullptr, 1, kErrWritingMidiFile, true},
      {"write comes short", &KernelFake::short_write_fault, nullptr, 1, kErrWritingMidiFile, true},
      {"close fails", &KernelFake::close_fault, nullptr, 1, kErrWritingMidiFile, true},
      {"no host string", nullptr, &VbHostFake::create_fault, 1, kErrWritingMidiFile, false},
      {"no bytes", nullptr, &VbHostFake::deref_fault, 1, kErrWritingMidiFile, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KernelFake row_files;
    VbHostFake row_strings;
    if (row.kernel_switch) (row_files.*row.kernel_switch).fail_at(row.at);
    if (row.host_switch) (row_strings.*row.host_switch).fail_at(row.at);
    auto tune = NewControlRecord();
    EXPECT_EQ(MakeMidiFile("song.mid", tune.get(), "c d e"), row.result);
    EXPECT_TRUE(row_files.files.empty());
    EXPECT_EQ(!row_files.calls.empty(), row.file_touched);
    EXPECT_EQ(row_strings.live, 0);
    EXPECT_EQ(row_files.open_files(), 0u);
  }
}

// A second image too large for the second buffer's host string: the first, failed attempt's
// string is released and no file is made.
TEST_F(MakeMidiFileTest, ReleasesTheFirstStringWhenTheSecondCannotBeHad) {
  strings.create_fault.fail_at(2);
  EXPECT_EQ(Make(Parts(3, Notes(500))), kErrWritingMidiFile);
  EXPECT_TRUE(files.calls.empty());
  ExpectNothingLeft();
}

} // namespace
