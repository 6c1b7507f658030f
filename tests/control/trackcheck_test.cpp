// The check of every track: a track without notes refuses the tune, and the record keeps the
// decode of the track examined last.
#include <gtest/gtest.h>

#include "control/trackcheck.h"
#include "tests/control/record_util.h"
#include "tune/probe.h"

namespace {

using melodi::control::check_every_track;

struct CheckRow {
  const char* text;
  int16_t result;
  int16_t info_code; // of the track examined last
  int16_t info_offset;
};

TEST(CheckEveryTrack, RefusesATrackWithoutNotes) {
  const CheckRow rows[] = {
      {"c", 0, 503, 1},
      {"c|e O9|g", 0, 503, 1},
      {"c|e O9", 0, 508, 4},
      {"", kErrZeroNotes, 0, 0},
      {"|", kErrZeroNotes, 0, 0},
      {"c|", kErrZeroNotes, 0, 0},
      {"c|P", 0, 503, 1},
      {"c|O9 |e", kErrZeroNotes, 508, 2},
      {"c <|> e", kErrZeroNotes, 509, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto tune = melodi::test::NewControlRecord();
    EXPECT_EQ(check_every_track(*tune, row.text), row.result);
    int16_t offset = -1;
    EXPECT_EQ(tune->TuneGetInfoCode(&offset), row.info_code);
    EXPECT_EQ(offset, row.info_offset);
  }
}

TEST(CheckEveryTrack, TakesNoTextAsEmpty) {
  auto tune = melodi::test::NewControlRecord();
  EXPECT_EQ(check_every_track(*tune, nullptr), kErrZeroNotes);
}

// Key, time signature and hold carry over from track to track, into the last one checked.
TEST(CheckEveryTrack, LeavesTheLastTracksDecodeWithSettingsCarriedOver) {
  auto tune = melodi::test::NewControlRecord();
  ASSERT_EQ(check_every_track(*tune, "TS3/4 KD H2 c|e f"), 0);
  TuneProbe probe(*tune);
  EXPECT_EQ(probe.TuneNoteNum(), 1);
  EXPECT_EQ(probe.TuneTimeSigTop(), 3);
  EXPECT_EQ(probe.TuneKeyNum(), 2);
  EXPECT_EQ(probe.TuneNoteHold(), 2);
}

} // namespace
