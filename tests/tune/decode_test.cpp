// The decode loop and the commands: which problem is reported where, the commands' effects,
// the diagnostics' exact texts, and texts of any length.
#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/user_fake.h"
#include "tests/tune/decode_util.h"

namespace {

using melodi::test::Decoded;
using melodi::test::DecodedShowingDiagnostics;
using melodi::test::UserFake;

// One decode and the problem it must leave behind; code 0 with offset 0 means that none was
// recorded.
struct InfoRow {
  const char* name;
  std::string text;
  int16_t code;
  int16_t offset;
};

// A later problem overwrites an earlier one, so each row checks the last. The offset depends on
// the kind: an unexpected character (509) is reported at its own index, while a note that overruns
// its measure (503) is reported just past its text. In "TS3/4 P2.." the rest lasts 96 + 48 + 24 =
// 168 of the measure's 144 units, and the offset 10 is the text's length.
TEST(TuneDecode, ReportsTheLastProblemAtItsOffset) {
  // Octaves are kept in 16 bits before the range check: 99999 - 2 * 65536 = -31073, so "O99999" is
  // reported as too low (507), not too high (508). In the pickup row the opening c (48) and the
  // closing ga (96) together make one 3/4 measure of 144, so neither counts as incorrect.
  const InfoRow rows[] = {
      {"empty", "", 0, 0},
      {"default tune", "T120 O3 L4", 0, 0},
      {"later problem wins", "M? O9", 508, 5},
      {"octave below", "O-5", 507, 3},
      {"octave above", "O9", 508, 2},
      {"octave wraps negative", "O99999", 507, 6},
      {"relative octave", "O+2 O+2", 508, 7},
      {"hold without number", "H", 504, 1},
      {"hold 3 means none", "H3", 0, 0},
      {"invalid default length", "L5", 504, 1},
      {"invalid note length", "TS4/4 c5", 504, 7},
      {"M option", "MX", 505, 1},
      {"M at the end", "M", 505, 1},
      {"N option", "NX", 506, 1},
      {"N at the end", "N", 506, 1},
      {"lower-case o", "TS4/4 L1 c o", 509, 11},
      {"upper-case A", "A", 509, 0},
      {"tab", "\tc", 509, 0},
      {"lone sharp", "#", 509, 0},
      {"byte above 127", "TS4/4 L1 c\xe9", 509, 10},
      {"natural on a letter note", "cn4", 509, 1},
      {"mark out of order", "TS4/4 c4t'", 509, 9},
      {"shape name under letters", "TS4/4 L1 r", 501, 9},
      {"letter name under shapes", "TS4/4 L1 NS a", 502, 12},
      {"no time signature", "cdefg", 503, 5},
      {"automatic bar lines", "TS4/4 cdefgabc", 0, 0},
      {"overrun closes the measure", "TS4/4 cdef2", 503, 11},
      {"pickup and closing measure", "TS3/4 C2 c def ga", 0, 0},
      {"incorrect measure", "TS4/4 C2 cdef gab cdef", 510, 18},
      {"lenient carries on", "TS4/4 C6 cdef gab cdef", 503, 22},
      {"comment as bar line", "TS4/4 C2 cdef<bar>gfed", 0, 0},
      {"comments measured", "TS4/4 C2 cdef<x>gf<y>edcc", 510, 21},
      {"full measure at a blank, automatic", "TS4/4 C2 cdefC0 ", 511, 16},
      {"unclosed comment", "TS4/4 C2 cdef <gab", 0, 0},
      {"second track not read", "TS4/4 cdef|o", 0, 0},
      {"incorrect at the end", "TS4/4 C2 cdef gab", 510, 17},
      {"blank overrun reported at once", "TS2/4 C2 cde", 503, 12},
      {"lower number 0", "TS4/0 L1 c", 503, 10},
      {"rest counts", "TS3/4 P2..", 503, 10},
  };
  for (const InfoRow& row : rows) {
    SCOPED_TRACE(row.name);
    Tune tune = Decoded(row.text);
    // Starting from -1 proves that TuneGetInfoCode writes the offset even when there is no problem
    // to report.
    int16_t offset = -1;
    EXPECT_EQ(tune.TuneGetInfoCode(&offset), row.code);
    EXPECT_EQ(offset, row.offset);
  }
}

TEST(TuneDecode, EndsAtTheFirstBarOrTheEnd) {
  // The third text has notes after the bar; reading them would raise the count above 3. Note 2 is
  // the e of octave 4: 4 * 12 + 4 = 52.
  for (const char* text : {"O4 cde", "O4 cde|", "O4 cde|O2 gab"}) {
    SCOPED_TRACE(text);
    Tune tune = Decoded(text);
    ASSERT_EQ(tune.TuneQNoteNum(), 3);
    EXPECT_EQ(TuneProbe(tune).TuneNote(2), 52);
  }
  // A bar inside a comment is skipped like any other character.
  EXPECT_EQ(Decoded("c<|>d").TuneQNoteNum(), 2);
}

// Decoding stops at the A, so f and g are not added, but the three notes already stored stay
// usable.
TEST(TuneDecode, InvalidCharacterKeepsTheNotesBeforeIt) {
  Tune tune = Decoded("cde A fg");
  EXPECT_EQ(tune.TuneQNoteNum(), 3);
  int16_t offset = 0;
  EXPECT_EQ(tune.TuneGetInfoCode(&offset), 509);
  EXPECT_EQ(offset, 4);
}

// A pitch is octave * 12 plus the step within the octave, and c has step 0. The default octave 3
// gives 36; "O+2" makes it 5, hence 60. Out-of-range octaves are clamped to 0 or 6, and O without
// a number means octave 0.
TEST(TuneDecode, OctaveCommands) {
  struct Row {
    const char* text;
    int8_t pitch;
  } rows[] = {{"c", 36},  {"O+2 c", 60},    {"O-5 c", 0}, {"O9 c", 72},
              {"O c", 0}, {"O5 O-1 c", 48}, {"O1 c", 12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Tune tune = Decoded(row.text);
    EXPECT_EQ(TuneProbe(tune).TuneNote(0), row.pitch);
  }
}

// The accidental is added to the letter's semitone without wrapping into 0 to 11, so Cb is -1 and
// B# is 12. A missing or unknown letter sets the key to 0 instead of keeping the earlier one, as
// "KD KQ" shows, and records no problem.
TEST(TuneDecode, KeyCommand) {
  struct Row {
    const char* text;
    int16_t key;
  } rows[] = {{"KC", 0},  {"KD", 2},   {"KE", 4},   {"KF", 5},  {"KG", 7}, {"KA", 9}, {"KB", 11},
              {"KC#", 1}, {"KCb", -1}, {"KB#", 12}, {"KFb", 4}, {"KX", 0}, {"K", 0},  {"KD KQ", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Tune tune = Decoded(row.text);
    EXPECT_EQ(TuneProbe(tune).TuneKeyNum(), row.key);
    EXPECT_EQ(tune.TuneGetInfoCode(nullptr), 0);
  }
  // The key letter is consumed even when it names no key.
  EXPECT_EQ(Decoded("Kc").TuneQNoteNum(), 0);
}

// Two fallbacks must stay apart. The lengths 3, 6, 8 and 64 are accepted quietly and mean no hold,
// while a missing number, 0 or 5 records 504 and sets the hold to 4.
TEST(TuneDecode, HoldCommand) {
  struct Row {
    const char* text;
    int16_t hold;
    int16_t code;
  } rows[] = {{"H1", 1, 0}, {"H2", 2, 0},  {"H4", 4, 0},  {"H3", 0, 0},   {"H6", 0, 0},
              {"H8", 0, 0}, {"H64", 0, 0}, {"H", 4, 504}, {"H5", 4, 504}, {"H0", 4, 504}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Tune tune = Decoded(row.text);
    EXPECT_EQ(TuneProbe(tune).TuneNoteHold(), row.hold);
    EXPECT_EQ(tune.TuneGetInfoCode(nullptr), row.code);
  }
}

TEST(TuneDecode, TimeSignatureSetsTheMeasureLength) {
  // With blank bar lines a measure of q quarters holds q quarter notes; one more overruns it.
  struct Row {
    const char* text;
    int8_t top;
    int8_t bot;
    // Equals top * 4 / bottom: 6/8 gives 24 / 8 = 3 and 12/8 gives 48 / 8 = 6.
    std::size_t quarters;
  } rows[] = {{"TS3/4", 3, 4, 3}, {"TS6/8", 6, 8, 3}, {"TS2/2", 2, 2, 4},
              {"TS3-4", 3, 4, 3}, {"TS5/4", 5, 4, 5}, {"TS12/8", 12, 8, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string head = std::string(row.text) + " C2 ";
    Tune full = Decoded(head + std::string(row.quarters, 'c'));
    TuneProbe p(full);
    EXPECT_EQ(p.TuneTimeSigTop(), row.top);
    EXPECT_EQ(p.TuneTimeSigBot(), row.bot);
    EXPECT_EQ(full.TuneGetInfoCode(nullptr), 0);
    // A measure filled exactly is already counted at the end of the text, with no blank after it.
    EXPECT_EQ(p.TuneMeasureNum(), 1);
    Tune over = Decoded(head + std::string(row.quarters + 1, 'c'));
    int16_t offset = 0;
    EXPECT_EQ(over.TuneGetInfoCode(&offset), 503);
    // The overrun is reported just past the extra note, which here is the end of the text.
    EXPECT_EQ(static_cast<std::size_t>(offset), head.size() + row.quarters + 1);
  }
}

// 300 - 256 = 44 and 260 - 256 = 4. A signature without its lower number stores 0 there.
TEST(TuneDecode, TimeSignatureStoresLowEightBits) {
  Tune wide = Decoded("TS300/260");
  EXPECT_EQ(TuneProbe(wide).TuneTimeSigTop(), 44);
  EXPECT_EQ(TuneProbe(wide).TuneTimeSigBot(), 4);
  Tune cut = Decoded("TS4");
  EXPECT_EQ(TuneProbe(cut).TuneTimeSigBot(), 0);
}

TEST(TuneDecode, VolumeTempoAndModes) {
  // Each note keeps the settings in force when it was read, so the first c still has the defaults,
  // tempo 240 and volume 100. V without a number gives volume 100, V150 is limited to 100, and V0
  // is kept as 0. ML replaces MS rather than adding to it.
  Tune tune = Decoded("TS4/4 c T100 V50 d V e V150 f V0 MS g ML a MN b MX c");
  TuneProbe p(tune);
  const int16_t tempo[] = {240, 100, 100, 100, 100, 100, 100, 100};
  const int16_t volume[] = {100, 50, 100, 100, 0, 0, 0, 0};
  const Boolean staccato[] = {no, no, no, no, yes, no, no, no};
  const Boolean legato[] = {no, no, no, no, no, yes, no, no};
  ASSERT_EQ(tune.TuneQNoteNum(), 8);
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(p.TuneTempo(n), tempo[n]);
    EXPECT_EQ(p.TuneVolume(n), volume[n]);
    EXPECT_EQ(p.TuneStacato(n), staccato[n]);
    EXPECT_EQ(p.TuneLegato(n), legato[n]);
  }
  // T alone gives tempo 0; the decoder checks no range.
  Tune silent = Decoded("T c");
  EXPECT_EQ(TuneProbe(silent).TuneTempo(0), 0);
}

TEST(TuneDecode, DiagnosticsAreDiscardedByDefault) {
  // The fake must exist before decoding so that it can collect the message boxes; the same order
  // holds in the tests below.
  UserFake fake;
  Decoded("M? O9 O-1 cn");
  EXPECT_TRUE(fake.boxes.empty());
}

// Texts are compared to the letter, odd spaces and line ends included. Counts are in 192nds of a
// whole note, so a quarter is 48 and cdefg makes 240 against a 4/4 measure of 192. In the
// unexpected-symbol text, i is one past the character's index, and the token is its value as a
// signed char: 0xE9 is 233 - 256 = -23.
TEST(TuneDecode, DiagnosticTexts) {
  struct Row {
    const char* text;
    const char* caption;
    const char* body;
  } rows[] = {
      {"MX", "Chorale(tuned)", "Unrecognized option after MX\n"},
      {"NQ", "Chorale(tuned)", "Unrecognized option after NQ\n"},
      {"O-5", "Chorale(tuned)", "octave is less than zero:-2 reset to 0.\n"},
      {"O9", "Chorale(tuned)", "octave is > 6: O9 reset to O6.\n"},
      {"L5", "Chorale(tuned)", "Invalid Length specified: 5\n"},
      {"o c", "Chorale(tuned)-TuneDecode ",
       "Unexpected symbol or code found:o\no c\n i=1\n token=111\n temp=o"},
      {"TS4/4 L1 c\xe9!", "Chorale(tuned)-TuneDecode ",
       "Unexpected symbol or code found:\xe9\n\xe9!\n i=11\n token=-23\n temp=\xe9"},
      {"c", "Chorale(tuned)-TuneDecode ",
       "Too much note time in a measure \n  measure: 1\n  count:   48/0\n"},
      {"TS4/4 C2 cdefg", "Chorale(tuned)-TuneDecode ",
       "Too much note time in a measure \n  measure: 0\n  count:   240/192\n"},
      {"TS4/4 C2 cdef gab cdef", "Chorale(tuned)-TuneDecode ",
       "Possibly incorrect measure \n  measure number: 2\n  note number:    6\n"
       "  Cur192ndCnt:    144\n  Last192ndCnt:   0\n  Meas192ndCnt:   192\ncdef"},
      {"TS4/4 C2 cdefC0 ", "Chorale(tuned)-TuneBlankChar",
       "Exact note count. Should be dead code:1"},
      {"TS4/4 L1 r", "Chorale(tuned)", "Invalid note:r\n"},
      {"TS4/4 L1 NS g", "Chorale(tuned)", "Invalid shaped note:g\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    UserFake fake;
    DecodedShowingDiagnostics(row.text);
    // More than one box would mean that a text set off a second diagnostic; the assertion also
    // guards the indexing below.
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].caption, row.caption);
    EXPECT_EQ(fake.boxes[0].text, row.body);
    EXPECT_EQ(fake.boxes[0].style, win::MB_TASKMODAL);
  }
}

TEST(TuneDecode, OverrunUnderLenientAutomaticBarLinesIsRecordedButNotWritten) {
  UserFake fake;
  // The notes last 3 * 48 + 96 = 240 units, more than the 192 of 4/4, so 503 is still recorded
  // although C4 keeps the message back.
  Tune tune = DecodedShowingDiagnostics("TS4/4 C4 cdef2");
  EXPECT_TRUE(fake.boxes.empty());
  EXPECT_EQ(tune.TuneGetInfoCode(nullptr), 503);
}

TEST(TuneDecode, DebugTracesEveryNoteAndRest) {
  UserFake fake;
  // D switches the tracing on. The dotted eighth adds 24 + 12 = 36 units and the rest adds a
  // default quarter, giving 84. The rest produces just the TuneSetLength box, so there are three
  // boxes, not four.
  DecodedShowingDiagnostics("TS4/4 D c8.P");
  ASSERT_EQ(fake.boxes.size(), 3u);
  EXPECT_EQ(fake.boxes[0].caption, "(tuned)-TuneProcessNote");
  EXPECT_EQ(fake.boxes[0].text,
            "Entering procedure, paramaters: \nchar far * input[i] ='8' \nint & i ='9'");
  EXPECT_EQ(fake.boxes[1].caption, "(tuned)-TuneSetLength");
  EXPECT_EQ(fake.boxes[1].text, "TuneMeasureNum=0\nCur192ndCnt   =36\nMeas192ndCnt  =192\n"
                                "First192ndCnt =0\nLast192ndCnt  =0\n");
  EXPECT_EQ(fake.boxes[2].caption, "(tuned)-TuneSetLength");
  EXPECT_EQ(fake.boxes[2].text, "TuneMeasureNum=0\nCur192ndCnt   =84\nMeas192ndCnt  =192\n"
                                "First192ndCnt =0\nLast192ndCnt  =0\n");
}

// The record holds 500 notes and rests together. The head is 6 characters, so the 501st item
// stands at index 506, or 507 when a blank precedes it. Decoding ends there: the later o would
// otherwise replace 500 with 509.
TEST(TuneDecode, NoteLimit) {
  const std::string notes(500, 'c');
  struct Row {
    const char* name;
    std::string text;
    int16_t offset;
  } rows[] = {{"501st note", "TS4/4 " + notes + "d", 506},
              {"rest after 500 notes", "TS4/4 " + notes + "P", 506},
              {"later text is not read", "TS4/4 " + notes + " e o", 507}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Done by hand instead of through Decoded, which drops TuneDecode's result; the result is 1
    // even when the limit cuts the text short.
    Tune tune(-1);
    tune.TuneInit();
    EXPECT_EQ(tune.TuneDecode(row.text.c_str(), nullptr), 1);
    EXPECT_EQ(tune.TuneQNoteNum(), 500);
    int16_t offset = 0;
    EXPECT_EQ(tune.TuneGetInfoCode(&offset), 500);
    EXPECT_EQ(offset, row.offset);
    EXPECT_EQ(TuneProbe(tune).TuneNote(499), 36);
  }
  // Filling the record exactly is no problem; 500 is recorded when one more item arrives.
  Tune exact = Decoded("TS4/4 " + notes);
  EXPECT_EQ(exact.TuneQNoteNum(), 500);
  EXPECT_EQ(exact.TuneGetInfoCode(nullptr), 0);
  // A full record decodes a new text from the start.
  exact.TuneDecode("e", nullptr);
  EXPECT_EQ(exact.TuneQNoteNum(), 1);
}

TEST(TuneDecode, TextsLongerThan32767Characters) {
  // Blanks and a comment push the notes far into the text; they still decode, and offsets
  // past the 16-bit range are reported as 32767.
  const std::string blanks(40000, ' ');
  // The A stands at index 90013. Cut to 16 bits, that would come out as the believable but false
  // offset 24477, which is why the offset is held at 32767.
  Tune tune = Decoded("TS4/4 L1" + blanks + "c<" + std::string(50000, 'x') + ">d A");
  EXPECT_EQ(tune.TuneQNoteNum(), 2);
  int16_t offset = 0;
  EXPECT_EQ(tune.TuneGetInfoCode(&offset), 509);
  EXPECT_EQ(offset, 32767);

  // The long tail of blanks comes after the problem and must not move its offset, the index of the
  // 5.
  Tune early = Decoded("TS4/4 L1 c L5" + blanks);
  EXPECT_EQ(early.TuneGetInfoCode(&offset), 504);
  EXPECT_EQ(offset, 12);
}

TEST(TuneDecode, LongDiagnosticTextsAreCut) {
  UserFake fake;
  // The message quotes the input from the bad character on, so its length depends on the user's
  // text and has to be bounded. The cut drops the end and keeps the explanation at the front.
  DecodedShowingDiagnostics("A" + std::string(5000, 'z'));
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].text.size(), 999u);
  EXPECT_EQ(fake.boxes[0].text.substr(0, 35), "Unexpected symbol or code found:A\nA");
}

} // namespace
