// Notes and rests: pitch, accidentals, octave shifts, shape notes, lengths, dots, marks, and the
// time each note event counts in its measure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/user_fake.h"
#include "tests/tune/decode_util.h"

namespace {

using melodi::test::Decoded;
using melodi::test::DecodedShowingDiagnostics;
using melodi::test::UserFake;

// Pitches count twelve to the octave from 0 at O0 c, so O3 c is 36 and O3 g- is 43 - 12 = 31. The
// + and - shifts stop at octaves 6 and 0: O6 c+ stays 72 and O0 c- stays 0. A shape note counts
// from its key: m in G is 43 + 4 = 47.
TEST(Notes, Pitch) {
  struct Row {
    const char* text;
    int8_t pitch;
  } rows[] = {
      {"O3 c", 36},        {"O3 c#", 37},       {"O3 b#", 48},       {"O3 c+", 48},
      {"O6 c+", 72},       {"O0 c-", 0},        {"O0 c", 0},         {"O6 b", 83},
      {"O6 b#", 84},       {"O3 a", 45},        {"O3 e*", 39},       {"O3 g-", 31},
      {"P", 96},           {"_", 96},           {"*", 96},           {"NS KD O3 d", 38},
      {"NS KG O3 m", 47},  {"NS KF O3 fn", 47}, {"NS KD O3 tn", 48}, {"NS O3 s", 43},
      {"NS KC O3 ln", 45}, {"NS KBb O3 l", 55}, {"KD O3 d", 38},     {"NS KD O3 r#", 41},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Tune tune = Decoded(row.text);
    // Asserted first, because slot 0 says nothing about this text unless the decode stored an
    // event.
    ASSERT_EQ(tune.TuneQNoteNum(), 1);
    EXPECT_EQ(TuneProbe(tune).TuneNote(0), row.pitch);
  }
}

// c* is 36 - 1 = 35, the b of octave 2. The octave goes down with it, so the d that follows is 24
// + 2 = 26 and not 38.
TEST(Notes, FlatOnCLowersTheRunningOctave) {
  Tune tune = Decoded("O3 c* d");
  TuneProbe p(tune);
  EXPECT_EQ(p.TuneNote(0), 35);
  EXPECT_EQ(p.TuneNote(1), 26);
}

TEST(Notes, NaturalCorrectionDependsOnTheKeyAlone) {
  // Indexed by key, from 0 for C to 11 for B: flat keys raise by 1, sharp keys lower by 1. In F
  // (5) the fn of the Pitch rows goes from 46 to 47, in D (2) tn goes from 49 to 48. Entry 12 lies
  // past the last key and gives 0.
  const int16_t expected[] = {0, 1, -1, 1, -1, 1, 1, -1, 1, -1, 1, -1, 0};
  for (int16_t key = -1; key <= 12; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(NoteNatural(key), key < 0 ? 0 : expected[key]);
  }
}

TEST(Notes, NameOfTheOtherNamingIsStoredAndReported) {
  // L1 under TS4/4 makes the note fill its measure of 192 exactly. Without a TS the overrun's 503
  // would come after the naming problem and replace it, since the record keeps the last code.
  struct Row {
    const char* text;
    int16_t code;
    int8_t pitch;
  } rows[] = {{"TS4/4 L1 NS a", 502, 45}, {"TS4/4 L1 NN r", 501, 38}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Tune tune = Decoded(row.text);
    ASSERT_EQ(tune.TuneQNoteNum(), 1);
    EXPECT_EQ(tune.TuneGetInfoCode(nullptr), row.code);
    EXPECT_EQ(TuneProbe(tune).TuneNote(0), row.pitch);
    EXPECT_EQ(TuneProbe(tune).TuneLength(0), 1);
  }
}

TEST(Notes, LengthsAreStoredInTheirOwnForm) {
  // 3 and 6 are stored as 12 and 24. A number that is no note length, such as 5, 0 or 128, falls
  // back to 4 with code 504, also when L gives it.
  struct Row {
    const char* text;
    int8_t length;
    int16_t code;
  } rows[] = {{"c1", 1, 0},   {"c2", 2, 0},    {"c3", 12, 0},    {"c4", 4, 0},     {"c6", 24, 0},
              {"c8", 8, 0},   {"c12", 12, 0},  {"c16", 16, 0},   {"c24", 24, 0},   {"c32", 32, 0},
              {"c64", 64, 0}, {"c5", 4, 504},  {"c0", 4, 504},   {"c128", 4, 504}, {"c", 4, 0},
              {"L8 c", 8, 0}, {"L3 c", 12, 0}, {"L7 c", 4, 504}, {"L16 c2", 2, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Under lenient automatic bar lines with a long measure, only the length can report.
    Tune tune = Decoded(std::string("TS8/1 C4 ") + row.text);
    ASSERT_EQ(tune.TuneQNoteNum(), 1);
    EXPECT_EQ(TuneProbe(tune).TuneLength(0), row.length);
    // Other codes are folded to 0, so a row speaks for its length alone.
    EXPECT_EQ(tune.TuneGetInfoCode(nullptr) == 504 ? 504 : 0, row.code);
  }
}

// The time each note event counts, read from the decoder's own trace of the measure count.
TEST(Notes, TimeCountedPerNoteEvent) {
  // Counts are 192nds of a whole note. Each dot adds half of the part before it, cut to a whole
  // number: c32.. is 6 + 3 + 1 = 10, and c64.. is 3 + 1 + 0 = 4, not the 5 that 3 * 7 / 4 would
  // give.
  struct Row {
    const char* note;
    int count;
  } rows[] = {{"c1", 192}, {"c1.", 288}, {"c1..", 336}, {"c2", 96},  {"c2.", 144}, {"c2..", 168},
              {"c4", 48},  {"c4.", 72},  {"c4..", 84},  {"c8", 24},  {"c8.", 36},  {"c8..", 42},
              {"c16", 12}, {"c16.", 18}, {"c16..", 21}, {"c32", 6},  {"c32.", 9},  {"c32..", 10},
              {"c64", 3},  {"c64.", 4},  {"c64..", 4},  {"c12", 16}, {"c12.", 24}, {"c12..", 28},
              {"c24", 8},  {"c24.", 12}, {"c24..", 14}, {"P8.", 36}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.note);
    // Must exist before the decode to catch its message boxes; a new one per row keeps back() from
    // finding an earlier row's trace.
    UserFake fake;
    DecodedShowingDiagnostics(std::string("TS8/1 D ") + row.note);
    ASSERT_GE(fake.boxes.size(), 1u);
    const std::string& trace = fake.boxes.back().text;
    // The line break after the number keeps a wanted 3 from matching 36.
    EXPECT_NE(trace.find("Cur192ndCnt   =" + std::to_string(row.count) + "\n"), std::string::npos)
        << trace;
  }
}

TEST(Notes, DotsAndMarks) {
  // A tie also sets legato. In NS naming t is a note name, so c marks the tie there, and "NS dt"
  // is two notes, the first without marks.
  struct Row {
    const char* text;
    Boolean dot, dotdot, staccato, hold, tie, legato;
  } rows[] = {
      {"c4.", yes, no, no, no, no, no},        {"c4..", yes, yes, no, no, no, no},
      {"c4.'ht", yes, no, yes, yes, yes, yes}, {"c'", no, no, yes, no, no, no},
      {"ch", no, no, no, yes, no, no},         {"ct", no, no, no, no, yes, yes},
      {"NS d4c", no, no, no, no, yes, yes},    {"P8.'", yes, no, yes, no, no, no},
      {"NS dt", no, no, no, no, no, no},       {"MS c", no, no, yes, no, no, no},
      {"ML ct", no, no, no, no, yes, yes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Tune tune = Decoded(row.text);
    ASSERT_GE(tune.TuneQNoteNum(), 1);
    TuneProbe p(tune);
    EXPECT_EQ(p.TuneDot(0), row.dot);
    EXPECT_EQ(p.TuneDotDot(0), row.dotdot);
    EXPECT_EQ(p.TuneStacato(0), row.staccato);
    EXPECT_EQ(p.TuneHold(0), row.hold);
    EXPECT_EQ(p.TuneTie(0), row.tie);
    EXPECT_EQ(p.TuneLegato(0), row.legato);
  }
  // A mark out of its order is not consumed: the tie comes last.
  Tune tune = Decoded("c4t'");
  EXPECT_EQ(TuneProbe(tune).TuneTie(0), yes);
  EXPECT_EQ(TuneProbe(tune).TuneStacato(0), no);
  // The note also overruns, as the text has no TS, but the 509 for the mark left over comes later
  // and replaces that 503.
  EXPECT_EQ(tune.TuneGetInfoCode(nullptr), 509);
}

TEST(Notes, MeasureNumbers) {
  // Measures count from 0, and a note belongs to the one it starts in: in "TS4/4 cdef2 g" the f2
  // runs from 144 to 240, past 192, yet stays in measure 0, and g opens measure 1.
  struct Row {
    const char* text;
    int16_t measures;
    std::vector<int16_t> per_note;
  } rows[] = {
      {"TS4/4 cdefgabc", 2, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"cdefg", 5, {0, 1, 2, 3, 4}},
      {"TS3/4 C2 c def ga", 3, {0, 1, 1, 1, 2, 2}},
      {"TS4/4 cdef2 g", 2, {0, 0, 0, 0, 1}},
      {"TS4/4 C2 cdef gab cdef", 3, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Tune tune = Decoded(row.text);
    TuneProbe p(tune);
    EXPECT_EQ(p.TuneMeasureNum(), row.measures);
    ASSERT_EQ(tune.TuneQNoteNum(), static_cast<int16_t>(row.per_note.size()));
    for (size_t n = 0; n < row.per_note.size(); ++n)
      EXPECT_EQ(p.TuneMeasure(static_cast<int>(n)), row.per_note[n]) << "note " << n;
  }
}

} // namespace
