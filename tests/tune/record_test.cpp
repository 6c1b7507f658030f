// The Tune record: its empty state, its information code, and what carries over between decodes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/tune/decode_util.h"

namespace {

using melodi::test::Decoded;

TEST(TuneRecord, InitGivesTheEmptyState) {
  // A record may live in a zero-filled block; TuneInit makes it valid.
  std::vector<unsigned char> block(sizeof(Tune), 0);
  Tune* tune = reinterpret_cast<Tune*>(block.data());
  EXPECT_EQ(tune->TuneInit(), 1);
  TuneProbe p(*tune);
  EXPECT_EQ(tune->TuneQNoteNum(), 0);
  EXPECT_EQ(p.TuneMeasureNum(), 0);
  EXPECT_EQ(p.TuneTimeSigTop(), 4);
  EXPECT_EQ(p.TuneTimeSigBot(), 4);
  EXPECT_EQ(p.TuneKeyNum(), 0);
  EXPECT_EQ(p.TuneNoteHold(), 0);
  EXPECT_EQ(p.TuneNoteDelta(), 0);
  EXPECT_EQ(p.TuneTempoDelta(), 0);
  EXPECT_EQ(p.TuneDebug(), no);
  EXPECT_EQ(p.TuneWinoutCMD(), 2);
  int16_t offset = -5;
  EXPECT_EQ(tune->TuneGetInfoCode(&offset), 0);
  EXPECT_EQ(offset, 0);
}

TEST(TuneRecord, ConstructorKeepsTheNoteIndexItIsGiven) {
  Tune tune(7);
  EXPECT_EQ(tune.TuneQNoteNum(), 8);
  Tune empty(-1);
  EXPECT_EQ(empty.TuneQNoteNum(), 0);
}

TEST(TuneRecord, InfoCodeWithNullOffsetStoresNothing) {
  Tune tune = Decoded("M? O9");
  EXPECT_EQ(tune.TuneGetInfoCode(nullptr), 508);
  int16_t offset = 0;
  EXPECT_EQ(tune.TuneGetInfoCode(&offset), 508);
  EXPECT_EQ(offset, 5); // the later problem wins, reported just past the 9
}

TEST(TuneRecord, InitLeavesTheNoteArraysAlone) {
  Tune tune = Decoded("O3 c");
  tune.TuneInit();
  EXPECT_EQ(tune.TuneQNoteNum(), 0);
  EXPECT_EQ(TuneProbe(tune).TuneNote(0), 36);
}

TEST(TuneRecord, KeyTimeSignatureHoldAndDebugCarryOverBetweenDecodes) {
  Tune tune = Decoded("KD TS3/4 H2 D");
  tune.TuneDecode("c", nullptr);
  TuneProbe p(tune);
  EXPECT_EQ(p.TuneKeyNum(), 2);
  EXPECT_EQ(p.TuneTimeSigTop(), 3);
  EXPECT_EQ(p.TuneTimeSigBot(), 4);
  EXPECT_EQ(p.TuneNoteHold(), 2);
  EXPECT_EQ(p.TuneDebug(), yes);
  // The measure length does not carry over: without TS in this text every note overruns.
  int16_t offset = 0;
  EXPECT_EQ(tune.TuneGetInfoCode(&offset), 503);
  EXPECT_EQ(offset, 1);

  tune.TuneDecode("D", nullptr); // D toggles the carried-over switch off again
  EXPECT_EQ(p.TuneDebug(), no);

  tune.TuneInit();
  tune.TuneDecode("c", nullptr);
  EXPECT_EQ(p.TuneKeyNum(), 0);
  EXPECT_EQ(p.TuneTimeSigTop(), 4);
  EXPECT_EQ(p.TuneNoteHold(), 0);
}

TEST(TuneRecord, IsAPlainCopyableBlock) {
  Tune a = Decoded("TS3/4 O4 e8. P");
  unsigned char raw[sizeof(Tune)];
  std::memcpy(raw, &a, sizeof raw);
  Tune b(-1);
  std::memcpy(&b, raw, sizeof raw);
  TuneProbe p(b);
  EXPECT_EQ(b.TuneQNoteNum(), 2);
  EXPECT_EQ(p.TuneNote(0), 52);
  EXPECT_EQ(p.TuneDot(0), yes);
  EXPECT_EQ(p.TuneNote(1), 96);
}

} // namespace
