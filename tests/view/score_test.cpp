// The MusicXML writer: one row a notation element, each with the fragments its score must hold
// (in order) and those it must not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tune/probe.h"
#include "view/score.h"

namespace {

using melodi::view::score_musicxml;
using melodi::view::score_tracks;

// Decodes the text and writes all its tracks as one score. The check value that score_tracks also
// returns is dropped, so the rows judge the XML alone, and a tune with a badly filled measure
// still yields a score to look at. The decoded tracks are a temporary that lives to the end of the
// statement, which is long enough for the writer.
std::string score_of(const std::string& text, std::string_view title = "") {
  return score_musicxml(score_tracks(text.c_str()).tracks, title);
}

// One tune and what its score must show. Both lists hold plain text fragments, not parsed XML, so
// a fragment that spans lines also fixes the line breaks and the indentation of the writer.
struct Row {
  const char* name;
  const char* text;
  // Each search starts after the match before it, so a fragment listed three times needs three
  // separate places in the score. An empty list passes.
  std::vector<std::string> holds; // in this order
  // Searched for in the whole score, wherever the holds matched. A cut-off fragment rules out a
  // family: "<beam" bars beams of every level, while "<tie " with its blank bars ties but would
  // let "<tied" through.
  std::vector<std::string> lacks;
};

// A note's pitch, as the writer lays it out.
std::string pitch(const char* step, int alter, int octave) {
  // The alter element is left out for 0, so the fragment of a plain C cannot match a sharpened
  // one, where alter stands between step and octave. The octave is the one MusicXML counts, one
  // above the O number of the tune: O3 c is octave 4.
  return std::string("<pitch><step>") + step + "</step>" +
         (alter != 0 ? "<alter>" + std::to_string(alter) + "</alter>" : "") + "<octave>" +
         std::to_string(octave) + "</octave></pitch>";
}

// Durations count 192 to the quarter: an eighth triplet note is 192 / 3 = 64, a double-dotted
// sixty-fourth 12 + 6 + 3 = 21. A release is the part of the note left silent, so -24 is an eighth
// of a quarter and -72 is three eighths of it. Dynamics are a percentage of MIDI velocity 90: V45
// is 45 * 127 / 100 = 57.15, which gives 63.5, and full volume gives 127 / 90, or 141.111. A hold
// of H2 on a quarter doubles its time by halving the sounding tempo from 120 to 60.
const Row kRows[] = {
    {"octave 3 holds middle C", "TS1/4 O3 c", {pitch("C", 0, 4)}, {"<accidental>"}},
    {"octaves 0 and 6", "TS1/4 O0 c O6 b", {pitch("C", 0, 1), pitch("B", 0, 7)}, {}},
    {"a sharp as written", "TS1/4 O3 c#", {pitch("C", 1, 4), "<accidental>sharp</accidental>"}, {}},
    {"a flat as written", "TS1/4 O3 d*", {pitch("D", -1, 4), "<accidental>flat</accidental>"}, {}},
    {"C flat sounds as the B below", "TS1/4 O3 c*", {pitch("C", -1, 4)}, {}},
    {"B sharp sounds as the C above", "TS1/4 O3 b#", {pitch("B", 1, 4)}, {}},
    {"a natural after a sharp in the measure, then none",
     "TS3/4 O3 c#cc",
     {"<accidental>sharp</accidental>", pitch("C", 0, 4), "<accidental>natural</accidental>",
      pitch("C", 0, 4) + "\n        <duration>192</duration>\n        <voice>1</voice>\n" +
          "        <type>quarter</type>\n      </note>"},
     {}},
    {"a sign holds to the bar line only",
     "TS1/4 C2 O3 c# c",
     {"<accidental>sharp</accidental>", "<measure number=\"2\"", pitch("C", 0, 4)},
     {"<accidental>natural"}},
    {"shape notes spelled in their key",
     "NS KD O3 d r m f s l t",
     {"<fifths>2</fifths>", pitch("D", 0, 4), pitch("E", 0, 4), pitch("F", 1, 4), pitch("G", 0, 4),
      pitch("A", 0, 4), pitch("B", 0, 4), pitch("C", 1, 5)},
     {"<accidental>"}},
    {"a natural on a shape note",
     "NS KF O3 fn",
     {"<fifths>-1</fifths>", pitch("B", 0, 4), "<accidental>natural</accidental>"},
     {}},
    {"a letter against the key signature",
     "KD O3 f",
     {"<fifths>2</fifths>", pitch("F", 0, 4), "<accidental>natural</accidental>"},
     {}},
    {"a key change", "TS1/4 KG c KBb c", {"<fifths>1</fifths>", "<fifths>-2</fifths>"}, {}},
    {"lengths 1 to 64",
     "TS4/4 C2 c1 c2c2 c4 c8 c16 c32 c64",
     {"<duration>768</duration>", "<type>whole</type>", "<duration>384</duration>",
      "<type>half</type>", "<duration>192</duration>", "<type>quarter</type>",
      "<duration>96</duration>", "<type>eighth</type>", "<duration>48</duration>",
      "<type>16th</type>", "<duration>24</duration>", "<type>32nd</type>",
      "<duration>12</duration>", "<type>64th</type>"},
     {}},
    {"dots and double dots",
     "TS4/4 C2 c4. c4.. c64..",
     {"<duration>288</duration>", "<dot/>\n", "<duration>336</duration>", "<dot/>\n        <dot/>",
      "<duration>21</duration>", "<dot/>\n        <dot/>"},
     {}},
    {"triplet eighths as a bracketed 3:2 tuplet, beamed",
     "TS1/4 c12d3e12",
     {"<duration>64</duration>", "<actual-notes>3</actual-notes><normal-notes>2</normal-notes>",
      "<beam number=\"1\">begin</beam>", "<tuplet type=\"start\" bracket=\"yes\"/>",
      "<beam number=\"1\">continue</beam>", "<beam number=\"1\">end</beam>",
      "<tuplet type=\"stop\"/>"},
     {}},
    {"triplet sixteenths close at an eighth",
     "TS1/4 c24d6e24f24g24a24",
     {"<duration>32</duration>", "<tuplet type=\"start\"", "<tuplet type=\"stop\"/>",
      "<tuplet type=\"start\"", "<tuplet type=\"stop\"/>"},
     {}},
    {"a lone triplet note keeps its 3 without a bracket",
     "TS2/4 c8tc24d8td24e8te24",
     {"<tuplet type=\"start\" bracket=\"no\"/><tuplet type=\"stop\"/>",
      "<tuplet type=\"start\" bracket=\"no\"/><tuplet type=\"stop\"/>",
      "<tuplet type=\"start\" bracket=\"no\"/><tuplet type=\"stop\"/>"},
     {"bracket=\"yes\""}},
    {"a tie to the same pitch",
     "TS2/4 O3 c4t c4",
     {"<tie type=\"start\"/>", "<tied type=\"start\"/>", "<tie type=\"stop\"/>",
      "<tied type=\"stop\"/>"},
     {"<slur"}},
    {"a tie to another pitch is a slur",
     "TS2/4 O3 c4t d4",
     {"<slur type=\"start\" number=\"1\"/>", pitch("D", 0, 4), "<slur type=\"stop\""},
     {"<tie "}},
    {"rests of every name",
     "TS4/4 C2 P4 _8 *8 P2",
     {"<rest/>\n        <duration>192</duration>", "<rest/>\n        <duration>96</duration>",
      "<rest/>\n        <duration>96</duration>", "<rest/>\n        <duration>384</duration>"},
     {"<pitch>", "release"}},
    {"measures at the blanks, the pickup implicit",
     "TS3/4 C2 c def ga",
     {"<measure number=\"0\" id=\"m0\" implicit=\"yes\">", "<measure number=\"1\"",
      "<measure number=\"2\""},
     {"<measure number=\"3\""}},
    {"a full first measure is no pickup",
     "TS2/4 C2 cd ef",
     {"<measure number=\"1\"", "<measure number=\"2\""},
     {"implicit"}},
    {"a pickup closed at a blank, with automatic bar lines",
     "TS4/4 gab cdef gab",
     {"<measure number=\"0\" id=\"m0\" implicit=\"yes\">", "<measure number=\"1\"",
      "<measure number=\"2\""},
     {"<measure number=\"3\""}},
    {"a pickup beamed from where it stands in the measure",
     "TS4/4 g8a8b8 cdef",
     {"implicit=\"yes\"", pitch("G", 0, 4), pitch("A", 0, 4), "<beam number=\"1\">begin</beam>",
      pitch("B", 0, 4), "<beam number=\"1\">end</beam>"},
     {}},
    {"a full first measure with automatic bar lines is no pickup",
     "TS2/4 cdef",
     {"<measure number=\"1\" id=\"m0\">", "<measure number=\"2\""},
     {"implicit"}},
    {"a short first measure the check found overrun, as it stands",
     "TS4/4 cTS1/4 d2 e f",
     {"<measure number=\"1\" id=\"m0\">", pitch("C", 0, 4), "<duration>384</duration>",
      "<measure number=\"2\""},
     {"implicit", "<measure number=\"0\""}},
    {"a short first measure a TS within fills is no pickup",
     "TS4/4 cTS2/4 de f",
     {"<measure number=\"1\" id=\"m0\">", "<measure number=\"2\""},
     {"implicit"}},
    {"a measure the check found wrong, as it stands",
     "TS2/4 C2 cde fg",
     {"<measure number=\"1\"", "<duration>192</duration>", "<duration>192</duration>",
      "<duration>192</duration>", "<measure number=\"2\""},
     {}},
    {"time signature changes where TS stands",
     "TS3/4 C2 ccc TS2/4 dd",
     {"<beats>3</beats><beat-type>4</beat-type>", "<measure number=\"2\"",
      "<beats>2</beats><beat-type>4</beat-type>", pitch("D", 0, 4)},
     {}},
    {"no time signature", "O3 cd", {"<senza-misura/>"}, {"<beats>"}},
    {"tempo as a metronome mark and its sound",
     "TS2/4 T90 c T120 d",
     {"<per-minute>90</per-minute>", "<sound tempo=\"90\"/>", pitch("C", 0, 4),
      "<per-minute>120</per-minute>", "<sound tempo=\"120\"/>", pitch("D", 0, 4)},
     {}},
    {"volume as sound dynamics",
     "TS2/4 V45 c V d",
     {"<sound dynamics=\"63.5\"/>", pitch("C", 0, 4), "<sound dynamics=\"141.111\"/>"},
     {}},
    {"staccato marks and their shorter sound",
     "TS2/4 c' MS d",
     {"release=\"-72\">", "<staccato/>", "release=\"-72\">", "<staccato/>"},
     {}},
    {"normal articulation leaves an eighth silent", "TS1/4 c", {"release=\"-24\">"}, {}},
    {"legato as one slur over the run and into the next note",
     "TS4/4 ML cde MN f",
     {"<slur type=\"start\" number=\"1\"/>", pitch("D", 0, 4), pitch("E", 0, 4), pitch("F", 0, 4),
      "<slur type=\"stop\" number=\"1\"/>"},
     {"release=\"-24\">\n        <pitch><step>C"}},
    {"held notes as fermatas that sound longer",
     "TS2/4 T120 H2 ch d",
     {"<per-minute>120</per-minute></metronome></direction-type><sound tempo=\"120\"/>",
      "<sound tempo=\"60\"/>", "<fermata", "<sound tempo=\"120\"/>", pitch("D", 0, 4)},
     {}},
    {"eighths beamed by the quarter in 4/4",
     "TS4/4 c8d8e8f8 g2",
     {"<beam number=\"1\">begin</beam>", "<beam number=\"1\">end</beam>",
      "<beam number=\"1\">begin</beam>", "<beam number=\"1\">end</beam>", "<type>half</type>"},
     {"continue"}},
    {"eighths beamed by the dotted quarter in 6/8",
     "TS6/8 L8 cdefga",
     {"begin</beam>", "continue</beam>", "end</beam>", "begin</beam>", "continue</beam>",
      "end</beam>"},
     {}},
    {"sixteenths carry a second beam, a lone one a hook",
     "TS1/4 c8.d16",
     {"<beam number=\"1\">begin</beam>", "<beam number=\"1\">end</beam>",
      "<beam number=\"2\">backward hook</beam>"},
     {}},
    {"rests break beams", "TS1/4 c8P16d16", {"<rest/>"}, {"<beam"}},
    {"ids the page finds a note and a measure by",
     "TS1/4 C2 c P | TS1/4 d",
     {"<measure number=\"1\" id=\"m0\">", "<note id=\"t0n0\"", "<measure number=\"2\" id=\"m1\">",
      "<note id=\"t0n1\"", "<part id=\"P2\">\n    <measure number=\"1\">", "<note id=\"t1n0\""},
     {}},
    {"one part a track, each clef from its range",
     "TS1/4 O3 c | TS1/4 O1 c",
     {"<score-part id=\"P1\">", "<score-part id=\"P2\">", "<part id=\"P1\">",
      "<sign>G</sign><line>2</line>", "<part id=\"P2\">", "<sign>F</sign><line>4</line>"},
     {}},
    {"the tempo marks of the first track only, which the image holds",
     "T90 TS1/4 c | T60 TS1/4 c",
     {"<per-minute>90</per-minute>", "<part id=\"P2\">"},
     {"<per-minute>60"}},
};

// Takes the earliest match of each fragment in turn, which leaves the most text for the rest, so
// an order that exists is always found. On failure missing gets the first fragment not found after
// its predecessors, which may still occur earlier in the score; on success it is left as it was.
bool holds_in_order(const std::string& score, const std::vector<std::string>& fragments,
                    std::string& missing) {
  std::size_t at = 0;
  for (const std::string& f : fragments) {
    at = score.find(f, at);
    if (at == std::string::npos) {
      missing = f;
      return false;
    }
    // Steps past the whole match, not just its first character, so two fragments can never share
    // text and a repeated one cannot match the same place twice.
    at += f.size();
  }
  return true;
}

// Failures here do not stop the loop: one run reports every row that breaks, each under its name
// and with the full score printed.
TEST(Score, EachNotationElementAsMusicXmlWritesIt) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string score = score_of(row.text);
    std::string missing;
    EXPECT_TRUE(holds_in_order(score, row.holds, missing)) << "missing: " << missing << "\n"
                                                           << score;
    // Runs even when the ordered search failed, so a row can report both a missing fragment and a
    // forbidden one.
    for (const std::string& f : row.lacks)
      EXPECT_EQ(score.find(f), std::string::npos) << "holds: " << f << "\n" << score;
  }
}

// The title carries an ampersand, quotes and a less-than sign. The ampersand must not be escaped
// after the others, or the &lt; made from the sign would turn into &amp;lt; and the title would no
// longer match.
TEST(Score, DocumentIsPartwiseMusicXml40WithItsTitleEscaped) {
  const std::string score = score_of("TS1/4 c", "Tom & \"Jerry\" <3");
  // With a start position of 0, rfind can match only at the very beginning, so this tests a
  // prefix: nothing, not even a blank, may precede the XML declaration.
  EXPECT_EQ(score.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0U);
  EXPECT_NE(score.find("<score-partwise version=\"4.0\">"), std::string::npos);
  EXPECT_NE(score.find("<work-title>Tom &amp; &quot;Jerry&quot; &lt;3</work-title>"),
            std::string::npos);
  // The closing tag is 17 characters and the newline makes 18, so nothing may follow that newline.
  EXPECT_EQ(score.substr(score.size() - 18), "</score-partwise>\n");
}

// Each track is decoded from the record the one before left, as the MIDI image decodes it: a
// time signature carries into a track that sets none.
TEST(Score, TracksAreDecodedInTurnAsTheImageDecodesThem) {
  const melodi::view::Score score = score_tracks("TS3/4 KD c|d");
  // Must stop the test on failure, since the second track is indexed below.
  ASSERT_EQ(score.tracks.size(), 2U);
  EXPECT_EQ(score.check, 0);
  const TuneProbe second(score.tracks[1].record);
  // The second track is only "d", so the 3 here and the two sharps of KD below can come only from
  // the first track's record.
  EXPECT_EQ(second.TuneTimeSigTop(), 3);
  EXPECT_EQ(second.TuneKeyNum(), 2);
  // The start counts from the beginning of the whole text: the bar is character 10, so the second
  // track begins at 11. Note offsets count from their own track's start, which is why its only
  // note is at 0 and not at 11.
  EXPECT_EQ(score.tracks[1].start, 11U);
  EXPECT_EQ(score.tracks[1].note_offset, std::vector<int32_t>{0});
  // A bar with nothing after it makes the check nonzero, where the two tracks above gave 0.
  EXPECT_EQ(score_tracks("c|").check, 20003);
}

// The score's pickup is the measure check's: a first measure is written as the pickup exactly
// when the check closed it short and reported nothing in it or at its bar line.
TEST(Score, APickupIsAFirstMeasureTheCheckAccepted) {
  // The two flags are never both true, but both can be false: a full first measure is neither
  // reported nor a pickup.
  struct Case {
    const char* text;
    bool reported;
    bool pickup;
  };
  // In 4/4, gab fills 3 of 4 quarters and the blank closes it short: a pickup. In "cTS2/4 de f"
  // the c and d make the 2 quarters that the new signature asks, so the measure is full and
  // neither flag is set. In "cTS1/4 d2 e f" the c and d2 make 3 quarters against a measure of 1,
  // which is reported and rules the pickup out.
  const Case kCases[] = {
      {"TS4/4 gab cdef gab", false, true},  {"TS3/4 C2 c def ga", false, true},
      {"TS4/4 cTS1/4 d2 e f", true, false}, {"TS4/4 C2 cTS1/4 d2 e f", true, false},
      {"TS4/4 cTS2/4 de f", false, false},  {"TS2/4 cdef", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const melodi::view::Score score = score_tracks(c.text);
    const melodi::view::ScoreTrack& track = score.tracks[0];
    bool reported = false;
    // Measures are numbered from 0 here, whatever number the score prints, so 0 is the first one
    // with or without a pickup. Problems in later measures do not count.
    for (const int32_t offset : track.problem_offset)
      reported = reported || melodi::view::measure_of(track, offset) == 0;
    EXPECT_EQ(reported, c.reported);
    const std::string xml = score_musicxml(score.tracks, "");
    // Each text has a single track, so the attribute can come only from the track examined above.
    EXPECT_EQ(xml.find("implicit=\"yes\"") != std::string::npos, c.pickup);
  }
}

// The notes stand at offsets 9 and 10, 12 to 14, and 16 and 17, with a blank closing each of the
// first two measures. The middle one holds 3 quarters in 2/4, which gives the problem looked up
// here.
TEST(Score, AProblemIsAtTheMeasureOfTheNoteBeforeIt) {
  const melodi::view::Score score = score_tracks("TS2/4 C2 cd efg ab");
  const melodi::view::ScoreTrack& track = score.tracks[0];
  // Guards the index below: without a reported problem there is no first offset to look up.
  ASSERT_FALSE(track.problem_offset.empty());
  EXPECT_EQ(melodi::view::measure_of(track, track.problem_offset[0]), 1);
  // Offset 0 lies before the first note, at 9, and still gives the first measure.
  EXPECT_EQ(melodi::view::measure_of(track, 0), 0);
  // Offset 16 is the note a itself, so an offset that falls on a note belongs to that note's
  // measure, not to the one before.
  EXPECT_EQ(melodi::view::measure_of(track, 16), 2);
}

} // namespace
