// The check of a Standard MIDI File before it plays, and the search for the dual-authoring mark.
#include "platform/mmsystem/smf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using melodi::mmsystem::merge_tracks;
using melodi::mmsystem::scan_smf;

// Bytes from hex pairs separated by blanks.
std::vector<uint8_t> Hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<uint8_t> bytes;
  // Extracting into an unsigned reads "4D" as one number, whereas a uint8_t would take single
  // characters. The loop ends at the end of the text or at the first thing that is not hex, so an
  // empty string gives no bytes.
  unsigned value;
  while (in >> std::hex >> value)
    bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// Format 0, one track, 0x60 = 96 ticks to a quarter note. The blank at the end keeps the last pair
// apart from whatever is appended.
constexpr const char* kHeader1 = "4D 54 68 64 00 00 00 06 00 00 00 01 00 60 ";
// Format 1 with two tracks announced, at the same 96 ticks.
constexpr const char* kHeader2 = "4D 54 68 64 00 00 00 06 00 01 00 02 00 60 ";
// Only the chunk's name: the four length bytes must follow in each use, and have to be recounted
// whenever the events change.
constexpr const char* kMTrk = "4D 54 72 6B ";

// A file's bytes as hex text, with what the scan should say of it; marked counts only where valid
// is true.
struct Case {
  const char* name;
  std::string bytes;
  bool valid;
  bool marked;
};

// In the valid rows the lengths match the bytes: the first track's 0C is a Note On, a Note Off and
// an End of Track of four bytes each, deltas included. In the refused rows the fault is often the
// count itself: "track longer than the file" claims 0x100 bytes and has four, and "meta longer
// than the track" claims nine data bytes and has one. The marker must match in length as well as
// data, so 04 00 00 41 00 is valid but unmarked.
const Case kCases[] = {
    {"one track, note and end",
     std::string(kHeader1) + kMTrk + "00 00 00 0C 00 90 3C 7F 60 80 3C 00 00 FF 2F 00", true,
     false},
    {"the marker", std::string(kHeader1) + kMTrk + "00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00",
     true, true},
    {"marker in the second track",
     std::string(kHeader2) + kMTrk + "00 00 00 04 00 FF 2F 00 " + kMTrk +
         "00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00",
     true, true},
    {"other sequencer-specific data",
     std::string(kHeader1) + kMTrk + "00 00 00 0B 00 FF 7F 03 00 00 42 00 FF 2F 00", true, false},
    {"marker data longer",
     std::string(kHeader1) + kMTrk + "00 00 00 0C 00 FF 7F 04 00 00 41 00 00 FF 2F 00", true,
     false},
    {"running status, program, sysex",
     std::string(kHeader1) + kMTrk +
         "00 00 00 13 00 C0 05 00 90 3C 7F 10 3C 00 00 F0 02 7E F7 00 FF 2F 00",
     true, false},
    {"foreign chunk skipped",
     std::string(kHeader1) + "58 59 5A 57 00 00 00 02 AA BB " + kMTrk + "00 00 00 04 00 FF 2F 00",
     true, false},
    {"header longer than 6",
     "4D 54 68 64 00 00 00 08 00 00 00 01 00 60 00 00 " + std::string(kMTrk) +
         "00 00 00 04 00 FF 2F 00",
     true, false},
    {"empty", "", false, false},
    {"RIFF, not MIDI", "52 49 46 46 00 00 00 04 57 41 56 45", false, false},
    {"header cut short", "4D 54 68 64 00 00 00 06 00 00 00", false, false},
    {"format 3",
     "4D 54 68 64 00 00 00 06 00 03 00 01 00 60 " + std::string(kMTrk) + "00 00 00 04 00 FF 2F 00",
     false, false},
    {"no tracks announced", "4D 54 68 64 00 00 00 06 00 00 00 00 00 60", false, false},
    {"division 0",
     "4D 54 68 64 00 00 00 06 00 00 00 01 00 00 " + std::string(kMTrk) + "00 00 00 04 00 FF 2F 00",
     false, false},
    {"track missing", std::string(kHeader2) + kMTrk + "00 00 00 04 00 FF 2F 00", false, false},
    {"track longer than the file", std::string(kHeader1) + kMTrk + "00 00 01 00 00 FF 2F 00", false,
     false},
    {"event cut short", std::string(kHeader1) + kMTrk + "00 00 00 03 00 90 3C", false, false},
    {"meta longer than the track", std::string(kHeader1) + kMTrk + "00 00 00 05 00 FF 7F 09 00",
     false, false},
    {"running status with none before",
     std::string(kHeader1) + kMTrk + "00 00 00 07 00 3C 7F 00 FF 2F 00", false, false},
    {"delta of five bytes",
     std::string(kHeader1) + kMTrk + "00 00 00 09 FF FF FF FF 7F FF 2F 00 00", false, false},
    {"data byte with bit 7", std::string(kHeader1) + kMTrk + "00 00 00 08 00 90 3C 80 00 FF 2F 00",
     false, false},
};

TEST(ScanSmf, ChecksTheFileAndFindsTheMarker) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Hex(c.bytes);
    const auto scan = scan_smf(bytes);
    EXPECT_EQ(scan.valid, c.valid);
    // Nothing is asked of the mark in a refused file.
    if (c.valid) {
      EXPECT_EQ(scan.dual_authored, c.marked);
    }
  }
}

// A file cut anywhere inside its last track is not a whole file.
TEST(ScanSmf, RefusesEveryTruncation) {
  const auto bytes =
      Hex(std::string(kHeader1) + kMTrk + "00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00");
  // The whole file has to pass first, or the refusals below could come from a mistake in the bytes
  // rather than from the cut.
  ASSERT_TRUE(scan_smf(bytes).valid);
  // Starting from 0 also cuts inside the header and the chunk's name and length; the last n drops
  // just the final byte of the End of Track.
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(scan_smf(std::span(bytes.data(), n)).valid);
  }
}

// A file of division 0x60 with one chunk for each track, given by its events in hex.
std::string Smf(int format, const std::vector<std::string>& tracks) {
  // The header text is 14 pairs of three characters, 42 and a terminator, so it fits. The track
  // count is split over two bytes: 300 tracks give 01 2C.
  char header[64];
  std::snprintf(header, sizeof header, "4D 54 68 64 00 00 00 06 00 %02X %02X %02X 00 60 ", format,
                static_cast<unsigned>(tracks.size() >> 8),
                static_cast<unsigned>(tracks.size() & 0xFF));
  std::string text = header;
  for (const std::string& events : tracks) {
    char length[32];
    // The length is counted from the parsed events, so the cases need not state it. Only the two
    // low bytes are written, which limits a track to 65535 bytes; the 904 bytes of the merged 300
    // tracks give 03 88.
    std::snprintf(length, sizeof length, "%02zX %02zX ", Hex(events).size() >> 8,
                  Hex(events).size() & 0xFF);
    text += std::string(kMTrk) + "00 00 " + length + events + " ";
  }
  return text;
}

struct MergeCase {
  const char* name;
  std::vector<std::string> tracks;
  std::string merged; // the events of the one track
};

// Deltas are relative to the event before, so merging means working them out again. In "ends where
// the longest track ends" the first track ends at tick 16 + 128 = 144 and the second acts at 32;
// the merged deltas are therefore 10 (to 16), 10 (to 32) and 70 (112 ticks, to 144). With the long
// deltas, 0x0FFFFFFF less the 128 ticks already spent leaves 0x0FFFFF7F, written FF FF FE 7F. The
// tracks' own End of Track events give way to a single one.
const MergeCase kMergeCases[] = {
    {"running status written out",
     {"00 90 3C 7F 60 3C 00 00 FF 2F 00"},
     "00 90 3C 7F 60 90 3C 00 00 FF 2F 00"},
    {"interleaved by tick",
     {"00 90 3C 7F 60 80 3C 00 00 FF 2F 00", "30 90 40 7F 30 80 40 00 00 FF 2F 00"},
     "00 90 3C 7F 30 90 40 7F 30 80 3C 00 00 80 40 00 00 FF 2F 00"},
    {"one tick in the order of the tracks",
     {"10 C0 05 00 FF 2F 00", "10 C1 06 00 FF 2F 00", "08 C2 07 08 C2 08 00 FF 2F 00"},
     "08 C2 07 08 C0 05 00 C1 06 00 C2 08 00 FF 2F 00"},
    {"ends where the longest track ends",
     {"00 90 3C 7F 10 80 3C 00 81 00 FF 2F 00", "20 C0 01 00 FF 2F 00"},
     "00 90 3C 7F 10 80 3C 00 10 C0 01 70 FF 2F 00"},
    {"meta and sysex events kept, the marker among them",
     {"00 FF 7F 03 00 00 41 00 FF 51 03 07 A1 20 00 FF 2F 00", "05 F0 03 7E 7F F7 00 FF 2F 00"},
     "00 FF 7F 03 00 00 41 00 FF 51 03 07 A1 20 05 F0 03 7E 7F F7 00 FF 2F 00"},
    {"deltas of two and four bytes",
     {"00 90 3C 7F FF FF FF 7F 80 3C 00 00 FF 2F 00", "81 00 90 40 7F 00 FF 2F 00"},
     "00 90 3C 7F 81 00 90 40 7F FF FF FE 7F 80 3C 00 00 FF 2F 00"},
    {"nothing after the End of Track",
     {"00 90 3C 7F 00 FF 2F 00 00 90 40 7F"},
     "00 90 3C 7F 00 FF 2F 00"},
    {"a track without an End of Track",
     {"00 90 3C 7F 60 80 3C 00"},
     "00 90 3C 7F 60 80 3C 00 00 FF 2F 00"},
};

TEST(MergeTracks, KeepsEveryEventAtItsTick) {
  for (const MergeCase& c : kMergeCases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Hex(Smf(1, c.tracks));
    // A refused file merges to nothing, so a slip in a case's events should show here and not as a
    // wrong merge.
    ASSERT_TRUE(scan_smf(bytes).valid);
    const auto merged = merge_tracks(bytes);
    EXPECT_EQ(merged, Hex(Smf(0, {c.merged})));
    // The marker has to survive the merge, since it decides which channels sound.
    EXPECT_EQ(scan_smf(merged).dual_authored, scan_smf(bytes).dual_authored);
  }
}

// Far more tracks than FluidSynth's player takes: the even ones act at tick 0, the odd ones
// at tick 1, each in the order of its track.
TEST(MergeTracks, MergesAnyNumberOfTracks) {
  std::vector<std::string> tracks;
  std::string even, odd;
  for (int track = 0; track < 300; ++track) {
    char program[32];
    // The remainder keeps the program number a legal data byte, below 0x80.
    std::snprintf(program, sizeof program, "C0 %02X ", track % 128);
    tracks.push_back(std::string(track % 2 == 0 ? "00 " : "01 ") + program + "00 FF 2F 00");
    if (track % 2 == 0)
      even += std::string("00 ") + program;
    else
      odd += std::string(odd.empty() ? "01 " : "00 ") + program;
  }
  const auto merged = merge_tracks(Hex(Smf(1, tracks)));
  EXPECT_EQ(merged, Hex(Smf(0, {even + odd + "00 FF 2F 00"})));
}

// Only the track chunks count, and the header is written anew.
TEST(MergeTracks, TakesTheFileAsTheScanDoes) {
  // This header is 8 bytes long, is of format 1 and has the division 01 E0; a foreign chunk of two
  // bytes stands before the track.
  const auto merged = merge_tracks(
      Hex("4D 54 68 64 00 00 00 08 00 01 00 01 01 E0 00 00 58 59 5A 57 00 00 00 02 AA BB " +
          std::string(kMTrk) + "00 00 00 07 00 C0 05 00 FF 2F 00"));
  // The two extra header bytes and the foreign chunk are gone and the format is 0, but the
  // division is carried over, as the deltas still count in it.
  EXPECT_EQ(merged, Hex("4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 " + std::string(kMTrk) +
                        "00 00 00 07 00 C0 05 00 FF 2F 00"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.valid) {
      // An empty result is how a merge reports a file that the scan refuses.
      EXPECT_TRUE(merge_tracks(Hex(c.bytes)).empty());
    }
  }
}

// How long a file plays: its ticks at the tempos of its Set Tempo events, the longest track's
// end in a file of several, or its SMPTE frames.
TEST(SmfSeconds, CountsTheTicksAtTheirTempos) {
  // Without a Set Tempo a quarter lasts half a second, so 81 40 (192 ticks) is 1.0. The tempo 0F
  // 42 40 is 1000000 microseconds a quarter: 96 ticks before it and 96 after make 0.5 + 1.0. The
  // longer track's 83 00 is 384 ticks, four quarters. In E7 28 the first byte is -25 as a signed
  // number, and 87 68 is 1000 ticks, which is 25 times 40.
  const struct Row {
    const char* name;
    std::string bytes;
    double seconds;
  } rows[] = {
      {"two quarter notes at 120 a minute",
       std::string(kHeader1) + kMTrk + "00 00 00 0D 00 90 3C 7F 81 40 80 3C 00 00 FF 2F 00", 1.0},
      {"a rest after the last note counts to the end of the track",
       std::string(kHeader1) + kMTrk + "00 00 00 0C 00 90 3C 7F 60 80 3C 00 60 FF 2F 00", 1.0},
      {"a quarter at 120, then one at 60",
       std::string(kHeader1) + kMTrk +
           "00 00 00 13 00 90 3C 7F 60 80 3C 00 00 FF 51 03 0F 42 40 60 FF 2F 00",
       1.5},
      {"the longer of two tracks",
       std::string(kHeader2) + kMTrk + "00 00 00 04 60 FF 2F 00 " + kMTrk +
           "00 00 00 05 83 00 FF 2F 00",
       2.0},
      {"25 frames a second of 40 ticks",
       "4D 54 68 64 00 00 00 06 00 00 00 01 E7 28 " + std::string(kMTrk) +
           "00 00 00 05 87 68 FF 2F 00",
       1.0},
      {"not a MIDI file", "4D 54 68 64 00 00", 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_DOUBLE_EQ(melodi::mmsystem::smf_seconds(Hex(row.bytes)), row.seconds);
  }
}

// The notes a file sounds: Note On events above velocity 0, of every track; in a dual-authored
// file, those of channels 1 to 10 alone, as the sequencer drops the others.
TEST(SmfNotes, CountsTheNotesThatSound) {
  // Note Ons on channels 1 (90), 13 (9C) and 10 (99), then a Note Off: 20 bytes, hence the length
  // 14 below, or 1B with the seven bytes of the marker in front.
  const std::string notes = "00 90 3C 7F 00 9C 3C 7F 00 99 24 7F 60 80 3C 00 00 FF 2F 00";
  const struct Row {
    const char* name;
    std::string bytes;
    std::size_t notes;
  } rows[] = {
      {"a Note On of velocity 0 in running status ends a note",
       std::string(kHeader1) + kMTrk + "00 00 00 0B 00 90 3C 7F 60 3C 00 00 FF 2F 00", 1},
      {"channels 1, 13 and 10", std::string(kHeader1) + kMTrk + "00 00 00 14 " + notes, 3},
      {"channels 1 and 10 of a dual-authored file",
       std::string(kHeader1) + kMTrk + "00 00 00 1B 00 FF 7F 03 00 00 41 " + notes, 2},
      {"the notes of two tracks",
       std::string(kHeader2) + kMTrk + "00 00 00 08 00 90 3C 7F 00 FF 2F 00 " + kMTrk +
           "00 00 00 0C 00 90 40 7F 00 90 43 7F 00 FF 2F 00",
       3},
      {"not a MIDI file", "4D 54 68 64 00 00", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(melodi::mmsystem::smf_notes(Hex(row.bytes)), row.notes);
  }
}

} // namespace
