// Transposition, tempo change, their reset and the key they give.
#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/user_fake.h"
#include "tests/tune/decode_util.h"

namespace melodi::test {
namespace {

// What TuneGetKey writes over a row of '#' (it adds no NUL), and its result.
std::pair<std::string, int16_t> KeyOf(const Tune& tune) {
  // The '#' filler shows where TuneGetKey stopped writing, so the name is cut at the first '#'. A
  // key name containing '#' would be cut short here.
  std::string out(8, '#');
  const int16_t octave = tune.TuneGetKey(out.data());
  return {out.substr(0, out.find('#')), octave};
}

TEST(TuneGetKey, NamesTheTransposedKeyAndItsOctave) {
  // The octave is (36 + key + transposition) / 12 - 3 and the remainder picks the name: -1 gives
  // 35, so octave 2 - 3 = -1 and remainder 11, which is B.
  struct Case {
    int16_t transpose;
    const char* name;
    int16_t octave;
  } const cases[] = {{0, "C ", 0}, {1, "Db ", 0}, {12, "C ", 1}, {-1, "B ", -1}, {9, "A ", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transpose);
    Tune tune = Decoded("O3 c");
    ASSERT_NE(tune.TuneTranspose(c.transpose), -100);
    EXPECT_EQ(KeyOf(tune), std::make_pair(std::string(c.name), c.octave));
  }
  EXPECT_EQ(KeyOf(Decoded("KEb O3 c")), std::make_pair(std::string("Eb "), int16_t{0}));
}

TEST(TuneGetKey, ReportsAnInvalidKeyAndWritesOnlyTheBlank) {
  UserFake user;
  Tune tune = Decoded("");
  // Division truncates toward zero, so -1 / 12 - 3 is -3, the same result as for key values 0 to
  // 11. The return value alone does not reveal the invalid key.
  ASSERT_EQ(tune.TuneTranspose(-37), -3); // k = -1: an empty tune accepts any transposition
  EXPECT_EQ(KeyOf(tune), std::make_pair(std::string(" "), int16_t{-3}));
  ASSERT_EQ(user.boxes.size(), 1u);
  EXPECT_EQ(user.boxes[0].caption, "Chorale(wintune)-TuneGetKey");
  EXPECT_EQ(user.boxes[0].text, "Error, TuneKeyNum + TuneNoteDelta is invalid:-37");
  EXPECT_EQ(user.boxes[0].style, win::MB_TASKMODAL);
}

TEST(TuneTranspose, KeepsEveryNoteInTheDriversRange) {
  Tune low = Decoded("O1 c P4 e"); // c of octave 1 is driver note 1
  // Driver note 1 - 2 = -1 is below the lowest accepted note, 0. A refused call returns -100 and
  // leaves the delta as it was.
  EXPECT_EQ(low.TuneTranspose(-2), -100);
  EXPECT_EQ(TuneProbe(low).TuneNoteDelta(), 0);
  EXPECT_EQ(low.TuneTranspose(-1), -1); // key value 35: octave 2 - 3
  EXPECT_EQ(TuneProbe(low).TuneNoteDelta(), -1);

  Tune high = Decoded("O6 b"); // driver note 72
  EXPECT_EQ(high.TuneTranspose(12), 1);
  // Accepted amounts add up: 72 + 12 = 84 still fits, and one more would make 85.
  EXPECT_EQ(high.TuneTranspose(1), -100);
  EXPECT_EQ(TuneProbe(high).TuneNoteDelta(), 12);
}

TEST(TuneTranspose, IgnoresRestsButNotTheKeyOfANonEmptyTune) {
  Tune rests = Decoded("P4 P4");
  EXPECT_EQ(rests.TuneTranspose(-30), -3);  // key value 6
  EXPECT_EQ(rests.TuneTranspose(-7), -100); // key value -1
  EXPECT_EQ(TuneProbe(rests).TuneNoteDelta(), -30);

  Tune empty = Decoded("");
  EXPECT_EQ(empty.TuneTranspose(200), 16); // (36 + 200) / 12 - 3
  EXPECT_EQ(TuneProbe(empty).TuneNoteDelta(), 200);
}

TEST(TuneChangeTempo, KeepsEveryTempoWithinLimits) {
  Tune two = Decoded("T120 c T250 d");
  // 250 + 10 = 260 is too fast, and one tempo outside the limits refuses the change for both; 255
  // passes.
  EXPECT_EQ(two.TuneChangeTempo(10), -1);
  EXPECT_EQ(TuneProbe(two).TuneTempoDelta(), 0);
  EXPECT_EQ(two.TuneChangeTempo(5), 125);
  EXPECT_EQ(two.TuneGetTempo(), 125);
  // The delta is already 5, so the sum is 120 + 5 - 94.
  EXPECT_EQ(two.TuneChangeTempo(-94), -1); // the first tempo would be 31
  EXPECT_EQ(two.TuneChangeTempo(-93), 27); // tempos 32 and 162; 120 - 93 is returned
  EXPECT_EQ(two.TuneGetTempo(), 32);
}

TEST(TuneChangeTempo, ReturnsTheFirstTempoPlusThisCallsAmount) {
  Tune tune = Decoded("T100 c");
  EXPECT_EQ(tune.TuneChangeTempo(10), 110);
  EXPECT_EQ(tune.TuneChangeTempo(10), 110);
  EXPECT_EQ(tune.TuneGetTempo(), 120);
}

TEST(TuneResetChanges, ClearsTranspositionTempoAndHold) {
  Tune tune = Decoded("H2 T100 O3 c");
  // The hold comes from the text's H2, not from a change call, yet the reset clears it as well.
  ASSERT_EQ(TuneProbe(tune).TuneNoteHold(), 2);
  ASSERT_NE(tune.TuneTranspose(3), -100);
  ASSERT_NE(tune.TuneChangeTempo(-10), -1);
  EXPECT_EQ(tune.TuneResetChanges(), 1);
  EXPECT_EQ(TuneProbe(tune).TuneNoteDelta(), 0);
  EXPECT_EQ(TuneProbe(tune).TuneTempoDelta(), 0);
  EXPECT_EQ(TuneProbe(tune).TuneNoteHold(), 0);
  EXPECT_EQ(tune.TuneGetTempo(), 100);
}

} // namespace
} // namespace melodi::test
