// Every failure names its tune, its cause and the way out: each row a command as a user types it
// in a folder of tunes, with the exit status and the line it must give. Around the table, what
// the rows stand on: the help's examples are clean tunes, and --json writes one object a line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/sandbox.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

// The bytes both g.mld and t.mld start with. The table test compares the two files with this text
// after each row, so a command that wrote over its own tune shows up as a difference.
constexpr const char* kGood = "TS4/4 T120 L4 cdef gabc+\n";

// n tracks of 400 quarter notes each, in 4/4: five fit the control's image, six do not.
std::string long_tracks(int n) {
  // Each " cdef" added below is one 4/4 measure of four quarters, so 100 of them make 400 notes.
  // That stays under the 500 notes a track may hold, which leaves the size of the whole image as
  // the limit that six tracks pass.
  std::string track = "TS4/4 L4";
  for (int bar = 0; bar < 100; ++bar)
    track += " cdef";
  // Tracks are joined by a bar with none before the first, so n = 1 gives a tune without any '|'
  // and n = 2 gives track|track. A bar at the end would open an empty track, which is an error of
  // its own.
  std::string tune;
  for (int k = 0; k < n; ++k)
    tune += (k == 0 ? "" : "|") + track;
  return tune + "\n";
}

// The folder of tunes every row runs in.
void write_tunes(const Sandbox& box) {
  box.write_file("g.mld", kGood);
  box.write_file("t.mld", kGood);
  // The target is relative to the link's own folder, so it holds wherever the sandbox lies. The
  // names t.mid and t.mld differ, so the row that writes to t.mid passes only if the program sees
  // that both lead to one file.
  fs::create_symlink("t.mld", box.file("t.mid"));
  box.write_file("emptytrack.mld", "TS4/4 L4 cdef|\n");
  // One track is enough here: the sound of its 400 notes outgrows the file size that the row with
  // ulimit -f allows.
  box.write_file("long.mld", long_tracks(1));
  // Six of these equal tracks come to 38,557 bytes, about 6,426 each, so five make about 32,130
  // and stay just below the 32,768 allowed. Changing the length of a track moves both sums and the
  // figures in the rows.
  box.write_file("five.mld", long_tracks(5));
  box.write_file("six.mld", long_tracks(6));
  // The three bytes of a UTF-8 byte order mark. The T after \xBF ends the escape; a hex digit in
  // its place would be read as part of it.
  box.write_file("bom.mld", "\xEF\xBB\xBFTS4/4 L4 cdef\n");
  // Whole as a SoundFont's header is, but nothing after it that FluidSynth could load.
  box.write_file("header.sf2", std::string("RIFF\x04\0\0\0sfbk", 12));
}

struct Shell {
  // The exit status, or -1 when the shell did not exit normally, a value no row can expect by
  // accident because exit statuses are never negative.
  int status;
  std::string out;
  std::string err;
};

// Runs script with sh in the sandbox's folder and variables, $MELODI naming the program.
Shell shell(const Sandbox& box, const std::string& script) {
  // The variables stand before sh as NAME=value words without quotes, so a value may hold no blank
  // or other character that the shell treats specially.
  std::string variables;
  for (const std::string& variable : box.env())
    variables += variable + " ";
  // Two shells read this: the one std::system starts sees the cd, the variables and the
  // redirections, and the inner sh gets the script as one argument. The redirections cover the
  // whole script, both sides of a pipe included. The files stdout and stderr lie among the tunes,
  // so no script may use those names for its own.
  const std::string command =
      "cd '" + box.file("").string() + "' && " + variables + "MELODI='" MELODI_BIN "' sh -c '" +
      script + "' >'" + box.file("stdout").string() + "' 2>'" + box.file("stderr").string() + "'";
  // The result is a wait status, not an exit status, so it has to be taken apart below. The call
  // returns only when the script has ended, so both files can then be read.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(box.file("stdout")),
          read_bytes(box.file("stderr"))};
}

struct Row {
  const char* name;
  // May hold no single quote, since shell() puts the script between two of them; a tune given with
  // --text goes in double quotes instead.
  const char* script;
  // The status of the script's last command. In a pipe into head it is head's, so in that row the
  // empty standard error is what speaks for melodi.
  int status;
  const char* says;           // a line standard error must hold whole; "" for none at all
  bool limits_memory = false; // runs under ulimit -v, which no sanitizer's reserve fits in
};

// Each row gave another status or line before: an input overwritten with exit 0, a SoundFont
// passed over in silence, errors that named no tune or no cause.
const Row kRows[] = {
    {"-o naming the tune", "$MELODI midi g.mld -o g.mld", 1,
     "melodi: error: g.mld: the output g.mld is the tune itself, and writing it would destroy the "
     "tune: name another with -o"},
    {"render -o naming the tune", "$MELODI render g.mld -o g.mld --format wav", 1,
     "melodi: error: g.mld: the output g.mld is the tune itself, and writing it would destroy the "
     "tune: name another with -o"},
    {"play -o naming the tune", "$MELODI play g.mld -o g.mld --format wav", 1,
     "melodi: error: g.mld: the output g.mld is the tune itself, and writing it would destroy the "
     "tune: name another with -o"},
    {"roll -o naming the tune", "$MELODI roll g.mld -o g.mld", 1,
     "melodi: error: g.mld: the output g.mld is the tune itself, and writing it would destroy the "
     "tune: name another with -o"},
    {"-o naming a link to the tune", "$MELODI midi t.mld -o t.mid", 1,
     "melodi: error: t.mld: the output t.mid is the tune itself, and writing it would destroy the "
     "tune: name another with -o"},
    {"a SoundFont named that is not there",
     "$MELODI render --soundfont /nonexistent.sf2 g.mld -o x.wav", 1,
     "melodi: error: g.mld: the SoundFont /nonexistent.sf2: No such file or directory: name a "
     "SoundFont that can be read with --soundfont"},
    {"the environment's SoundFont that is not there",
     "MELODI_SOUNDFONT=/nope.sf2 $MELODI render g.mld -o x.wav", 1,
     "melodi: error: g.mld: the SoundFont /nope.sf2: No such file or directory: set "
     "MELODI_SOUNDFONT to a SoundFont that can be read, or unset it"},
    {"play with the environment's SoundFont not there",
     "MELODI_SOUNDFONT=/nope.sf2 $MELODI play g.mld -o x.wav", 1,
     "melodi: error: g.mld: the SoundFont /nope.sf2: No such file or directory: set "
     "MELODI_SOUNDFONT to a SoundFont that can be read, or unset it"},
    {"serve with a SoundFont named that is not there",
     "timeout 10 $MELODI serve --port 0 --soundfont /nonexistent.sf2", 1,
     "melodi: error: the SoundFont /nonexistent.sf2: No such file or directory: name a SoundFont "
     "that can be read with --soundfont"},
    {"check of an image over the limit", "$MELODI check -q six.mld", 1,
     "melodi: error: six.mld: the tune cannot be written: the tune's MIDI file would be 38,557 "
     "bytes; the control builds at most 32,768, and track 6 is where it passes that: split it "
     "into two tunes"},
    {"midi of an image over the limit", "$MELODI midi -q six.mld", 1,
     "melodi: error: six.mld: Error writing MIDI file [20009]: the tune's MIDI file would be "
     "38,557 bytes; the control builds at most 32,768, and track 6 is where it passes that: split "
     "it into two tunes"},
    {"render of an image over the limit", "$MELODI render -q --device sequencer six.mld", 1,
     "melodi: error: six.mld: The file is not a Standard MIDI File [306]: the tune's MIDI file "
     "would be 38,557 bytes; the control builds at most 32,768, and track 6 is where it passes "
     "that: split it into two tunes"},
    {"a file too large under the sequencer",
     "ulimit -f 64; $MELODI render --device sequencer long.mld -o big.wav", 1,
     "melodi: error: long.mld: The audio output failed while the sequencer played [314]: "
     "big.wav: File too large"},
    {"a SoundFont that FluidSynth cannot load",
     "$MELODI render --device sequencer --soundfont header.sf2 g.mld -o x.wav", 1,
     "melodi: error: g.mld: The sequencer's SoundFont cannot be found or read [302]: header.sf2 "
     "is there to be read, but FluidSynth could not load it: memory may have run out (ulimit "
     "-v), or the file is not a whole SoundFont"},
    {"a speaker whose thread cannot start",
     "ulimit -v 400000; ulimit -s 900000; $MELODI play --device speaker g.mld -o z.wav", 1,
     "melodi: error: g.mld: The Speaker Device is currently busy, try again later [20002]: the "
     "speaker's thread cannot start: Resource temporarily unavailable",
     true},
    {"a batch's empty track", "$MELODI render -d wav g.mld emptytrack.mld", 1,
     "melodi: error: emptytrack.mld: A tune track(s) contained zero notes [20003]: track 2 (line "
     "1, column 15) holds no notes: give it notes, or remove the '|' before it"},
    {"a batch's empty track in workers", "$MELODI render -j 3 -d wav g.mld emptytrack.mld", 1,
     "melodi: error: emptytrack.mld: A tune track(s) contained zero notes [20003]: track 2 (line "
     "1, column 15) holds no notes: give it notes, or remove the '|' before it"},
    {"a quiet batch's empty track", "$MELODI midi -q -d mid g.mld emptytrack.mld", 1,
     "melodi: error: emptytrack.mld: A tune track(s) contained zero notes [20003]: track 2 (line "
     "1, column 15) holds no notes: give it notes, or remove the '|' before it"},
    {"-v's track lines", "$MELODI check -v g.mld emptytrack.mld", 1,
     "emptytrack.mld: track 2: 0 Success (offset 0)"},
    {"a later track's tempo",
     "$MELODI midi --text \"TS4/4 T120 L4 cdef|TS4/4 T60 O2 L4 cdef\" -o x.mid", 0,
     "<text>:1:36: note: track 2 sets a tempo of its own, which the MIDI file does not keep: "
     "every track plays at the first track's tempos"},
    {"a later track's volume change", "$MELODI check --text \"TS4/4 L4 cdef|TS4/4 L4 cd V20 ef\"",
     0,
     "<text>:1:31: note: track 2 changes the volume here for every track, the first too: all "
     "tracks share the MIDI channels 1 and 13"},
    {"a reader that goes away", "$MELODI decode five.mld | head -1 >/dev/null", 0, ""},
    {"a byte order mark", "$MELODI check bom.mld", 0, ""},
    {"upper-case note names", "$MELODI check --text \"TS4/4 L4 CDEF\"", 1,
     "<text>:1:12: warning: Invalid character (note names are lower case: e); the rest of the "
     "track is not read [509]"},
    {"roll named like the others", "$MELODI roll g.mld && test -s g.svg", 0, ""},
    {"an empty -o", "$MELODI midi g.mld -o \"\"", 2,
     "melodi: error: --output: an empty name names no file"},
    {"-d naming a file", "$MELODI midi g.mld -d g.mld", 1,
     "melodi: error: g.mld: not a folder: -d names the folder the outputs go into"},
};

// The checks are EXPECTs, so a row that fails does not stop the ones after it, and the trace gives
// its name.
TEST(Failures, EachNamesItsTuneItsCauseAndTheWayOut) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
#ifdef MELODI_SANITIZED
    if (row.limits_memory) continue;
#endif
    // A new folder for each row, so no output of an earlier row can stand in for a missing one:
    // the g.svg that test -s looks for can only come from that row's own command.
    Sandbox box;
    write_tunes(box);
    const Shell run = shell(box, row.script);
    EXPECT_EQ(run.status, row.status) << run.err;
    // An empty says demands an empty standard error. Otherwise other lines may surround the
    // expected one, but it must match from end to end: with a newline put before both texts, "ab"
    // is found in "ab\n" but not in "xab\n" or "abc\n".
    if (*row.says == '\0')
      EXPECT_EQ(run.err, "");
    else
      EXPECT_NE(("\n" + run.err).find("\n" + std::string(row.says) + "\n"), std::string::npos)
          << run.err;
    EXPECT_EQ(read_bytes(box.file("g.mld")), kGood) << "the tune is never the output";
    // Writing through the link t.mid would change this file and not g.mld, so it needs a check of
    // its own.
    EXPECT_EQ(read_bytes(box.file("t.mld")), kGood);
  }
}

// Every example of every help topic (a line indented by two blanks that stands alone between
// blank lines, as a table's lines do not) is a tune without a problem.
TEST(Failures, TheHelpsExamplesAreCleanTunes) {
  std::ifstream help(MELODI_SOURCE_DIR "/docs/melodi$.hlp");
  // The empty line here and the one added after the loop give the first and last lines of the help
  // a neighbour on each side, so the test for blank lines around an example can look at n - 1 and
  // n + 1 without leaving the vector.
  std::vector<std::string> lines{""};
  for (std::string line; std::getline(help, line);)
    lines.push_back(line);
  lines.push_back("");
  int examples = 0;
  for (std::size_t n = 1; n + 1 < lines.size(); ++n) {
    const std::string& line = lines[n];
    // The third character tells an example from deeper indented text. It is read only after
    // starts_with has found two blanks, so on a line of just those two it is the string's
    // terminator, which may be read.
    if (!line.starts_with("  ") || line[2] == ' ' || !lines[n - 1].empty() || !lines[n + 1].empty())
      continue;
    SCOPED_TRACE(line);
    ++examples;
    // Only the indentation is cut off; the rest goes to check as one argument and not through
    // shell(), so quotes in an example need no care.
    const RunResult run = run_melodi({"check", "--text", line.substr(2)});
    EXPECT_EQ(run.status, 0);
    // Status 0 alone is not enough: check also gives 0 for a tune that only draws a note, as the
    // row on a later track's volume change shows. Here a note counts as a problem too.
    EXPECT_EQ(run.err, "");
  }
  // If the help cannot be opened or its layout changes, the loop finds nothing and every check
  // above is skipped; this keeps the test from passing that way.
  EXPECT_GE(examples, 1);
}

// --json writes one object a line for one tune as for several, and names the file it wrote.
TEST(Failures, JsonIsOneObjectALineNamingTheOutput) {
  // One folder serves all four scripts, so the second midi run meets the g.mid of the first and
  // must replace it and still exit 0.
  Sandbox box;
  write_tunes(box);
  for (const char* script :
       {"$MELODI midi --json g.mld", "$MELODI midi --json g.mld five.mld",
        "$MELODI render --json -d wav g.mld five.mld", "$MELODI check --json g.mld g.mld"}) {
    SCOPED_TRACE(script);
    const Shell run = shell(box, script);
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    int objects = 0;
    for (std::string line; std::getline(lines, line); ++objects) {
      // parse throws on a line that is not one whole JSON value, an empty line included, so an
      // object spread over several lines fails the test here.
      const nlohmann::json outcome = nlohmann::json::parse(line);
      const std::string tune = outcome["file"];
      // Cuts the four characters of ".mld", so five.mld gives five. Each tune in the scripts must
      // keep an ending of that length.
      const std::string stem = tune.substr(0, tune.size() - 4);
      // The command is recognised by its word anywhere in the script, so no tune here may have
      // check or render in its name. What check reports has no output; render's goes into the
      // folder of -d, as wav/g.wav, and midi's takes the tune's name, as g.mid.
      if (std::string(script).find("check") != std::string::npos)
        EXPECT_TRUE(outcome["output"].is_null());
      else if (std::string(script).find("render") != std::string::npos)
        EXPECT_EQ(outcome["output"], "wav/" + stem + ".wav");
      else
        EXPECT_EQ(outcome["output"], stem + ".mid");
    }
    // Two objects for the scripts that name five.mld or g.mld twice, one for the script with g.mld
    // alone. A tune named twice is thus reported twice, and a run that prints nothing fails here,
    // since the loop would have checked no line.
    EXPECT_EQ(objects, std::string(script).find("five") != std::string::npos ||
                               std::string(script).find("g.mld g.mld") != std::string::npos
                           ? 2
                           : 1);
  }
}

} // namespace
} // namespace melodi::test
