// Runs the melodi program from outside, as a user would, and checks what it prints and returns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cli/run_melodi.h"

namespace melodi::test {
namespace {

using nlohmann::json;

// Writes notes into the FIFO at path, once a reader opens it, until the reader closes it.
// Writes notes into the FIFO at path until its reader closes it. The writer's end is opened
// without waiting, again and again until a reader has the FIFO open or stop is set, so that a
// run which never opens it (or gives up on it) cannot leave the feeder blocked for ever.
void feed_until_closed(const std::filesystem::path& path, const std::atomic<bool>& stop) {
  // Without this, the first write after the reader closes its end would raise SIGPIPE and kill the
  // whole test program. Ignored, the write fails with EPIPE instead, which ends the loop below.
  // The setting is process-wide and stays in force after the function returns.
  std::signal(SIGPIPE, SIG_IGN);
  int fd = -1;
  while (fd < 0 && !stop) {
    // For a FIFO with no reader, a non-blocking open for writing fails at once with ENXIO instead
    // of waiting, so the loop gets to look at stop between tries. O_CLOEXEC keeps the write end
    // out of programs started meanwhile by another thread.
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Still negative means stop was set before a reader came, so there is nothing to feed or to
  // close.
  if (fd < 0) return;
  // The descriptor goes back to blocking writes. Left non-blocking, a full pipe would make write
  // return -1 with EAGAIN, and the loop below would take a slow reader for a closed one and stop
  // feeding early.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const std::string notes(4096, 'c');
  // From here on stop is no longer looked at: the loop ends when a write fails, which happens once
  // the last reader has closed the FIFO, at the latest when the reading program exits.
  while (write(fd, notes.data(), notes.size()) > 0) {
  }
  close(fd);
}

// Runs "decode --json" with tune_args after it and parses what it prints; input is the text for
// standard input. A run that fails is recorded, but its output is parsed all the same, and
// json::parse throws on anything that is not JSON, which fails the calling test.
json decode_json(const std::vector<std::string>& tune_args, const std::string& input = "") {
  std::vector<std::string> args{"decode", "--json"};
  args.insert(args.end(), tune_args.begin(), tune_args.end());
  RunResult run = run_melodi(args, input);
  // An ASSERT_ macro cannot stand here, because it returns without a value and this function must
  // return a json.
  EXPECT_EQ(run.status, 0) << run.err;
  return json::parse(run.out);
}

// One tune and the main numbers of its record. An info_code of 0 means no problem was met;
// info_offset counts characters of the tune from 0.
struct DecodeCase {
  const char* name;
  const char* tune;
  int info_code;
  int info_offset;
  int note_num;
  int measure_num;
};

// Without TS every note closes a measure of its own and overruns it (503 just past the note).
TEST(Decode, WorkedExamples) {
  // In the first tune the measures hold 4, 3 and 4 notes, which makes 11 notes in 3 measures.
  // "TS4/4 C2 " takes offsets 0 to 8, "cdef " 9 to 13 and "gab " 14 to 17, so the short second
  // measure is reported at 18, where the next one starts. In "M? O9" the reported offset 5 is the
  // one just past the 9. A rest counts in note_num, hence 2 for "P8. c8.".
  const DecodeCase cases[] = {
      {"blank bar lines", "TS4/4 C2 cdef gab cdef", 510, 18, 11, 3},
      {"later problem wins", "M? O9", 508, 5, 0, 0},
      {"no time signature", "O3 c", 503, 4, 1, 1},
      {"dotted rest as a pickup", "TS3/8 P8. c8.", 0, 0, 2, 2},
      {"empty", "", 0, 0, 0, 0},
      {"second track not read", "TS4/4 cdef|g", 0, 0, 4, 1},
  };
  for (const DecodeCase& c : cases) {
    // The same assertions serve all the cases, so a failure's line number does not tell which tune
    // it was; the trace adds the name.
    SCOPED_TRACE(c.name);
    json record = decode_json({"--text", c.tune});
    EXPECT_EQ(record["info_code"], c.info_code);
    EXPECT_EQ(record["info_offset"], c.info_offset);
    EXPECT_EQ(record["note_num"], c.note_num);
    EXPECT_EQ(record["notes"].size(), static_cast<std::size_t>(c.note_num));
    EXPECT_EQ(record["measure_num"], c.measure_num);
  }
}

TEST(Decode, RecordShape) {
  json record = decode_json({"--text", "O3 c"});
  // The whole object is compared, so a missing or an extra member of a note fails too. Length 4,
  // tempo 240 and volume 100 are what a note gets when the tune sets none of them. The measure is
  // an index from 0, whereas measure_num is a count and is 1 for this same tune.
  const json expected_note = {{"pitch", 36},     {"length", 4},       {"tempo", 240},
                              {"volume", 100},   {"tie", false},      {"dot", false},
                              {"dotdot", false}, {"staccato", false}, {"legato", false},
                              {"hold", false},   {"measure", 0}};
  EXPECT_EQ(record["notes"][0], expected_note);
  for (const char* key : {"key", "time_sig_top", "time_sig_bot", "hold"}) {
    EXPECT_TRUE(record[key].is_number_integer()) << key;
  }
  // The tune has no TS, yet the record gives 4/4.
  EXPECT_EQ(record["time_sig_top"], 4);
  EXPECT_EQ(record["time_sig_bot"], 4);
  EXPECT_EQ(record["debug"], false);
  // The ten are info_code, info_offset, note_num, measure_num, notes, key, time_sig_top,
  // time_sig_bot, hold and debug. Adding a member to the record means changing this number.
  EXPECT_EQ(record.size(), 10u);
}

TEST(Decode, SettingsAndFlags) {
  // Everything from d4 to hc is one note: the next entry of notes is already the rest P8. The
  // pitch is 38 because O3 c is 36 and d lies two semitones above it.
  json record = decode_json({"--text", "D KD TS3/4 H2 NS V50 T100 O3 d4.'hc P8"});
  EXPECT_EQ(record["debug"], true);
  EXPECT_EQ(record["key"], 2);
  EXPECT_EQ(record["time_sig_top"], 3);
  EXPECT_EQ(record["time_sig_bot"], 4);
  EXPECT_EQ(record["hold"], 2);
  const json& note = record["notes"][0];
  EXPECT_EQ(note["pitch"], 38); // do in D
  EXPECT_EQ(note["tempo"], 100);
  EXPECT_EQ(note["volume"], 50);
  for (const char* flag : {"dot", "staccato", "hold", "tie", "legato"}) {
    EXPECT_EQ(note[flag], true) << flag;
  }
  EXPECT_EQ(note["dotdot"], false);
  // A rest has a pitch number of its own, 96, and the tie of the note before it does not carry
  // over.
  const json& rest = record["notes"][1];
  EXPECT_EQ(rest["pitch"], 96);
  EXPECT_EQ(rest["length"], 8);
  EXPECT_EQ(rest["tie"], false);
}

TEST(Decode, TableHasOneLinePerNoteAndWarns) {
  RunResult run = run_melodi({"decode", "--text", "O3 c d e"});
  EXPECT_EQ(run.status, 0);
  std::size_t lines = static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
  // Three lines for the three notes, and three more that the table prints besides.
  EXPECT_EQ(lines, 3u + 3u);
  EXPECT_NE(run.out.find(" 36 "), std::string::npos);
  // All three notes overrun, but decode shows only the last problem: offset 8, just past the e,
  // which is column 9 when counted from 1, so eight spaces stand before the caret. The warning
  // leaves the exit status at 0, whereas check answers 1 for a tune with problems.
  EXPECT_EQ(run.err, "<text>:1:9: warning: Measure too long [503]\nO3 c d e\n        ^\n");
}

// One way of handing over a tune: args follow "decode --json", input is what standard input holds,
// and the last three numbers are those expected in the record.
struct SourceCase {
  const char* name;
  std::vector<std::string> args; // "@FILE" stands for a file holding file_content
  std::string file_content;
  std::string input;
  int info_code;
  int info_offset;
  int note_num;
};

TEST(TuneSource, EveryWayGivesTheSameBytes) {
  // A lone byte 233 is not valid UTF-8. The expected offset 1, with one note before it, shows that
  // the byte reaches the decoder as a single character.
  const std::string high = "c\xe9";
  const std::string worked = "TS4/4 C2 cdef gab cdef";
  const SourceCase cases[] = {
      {"file named", {"@FILE"}, worked, "", 510, 18, 11},
      {"--text with leading dash", {"--text", "-c"}, "", "", 509, 0, 0},
      {"--text= with leading dash", {"--text=-c"}, "", "", 509, 0, 0},
      {"--text with byte 233", {"--text", high}, "", "", 509, 1, 1},
      {"--text empty", {"--text", ""}, "", "", 0, 0, 0},
      {"file", {"-f", "@FILE"}, worked, "", 510, 18, 11},
      {"file with byte 255", {"-f", "@FILE"}, "cd\xff", "", 509, 2, 2},
      {"stdin", {"-f", "-"}, "", worked, 510, 18, 11},
      {"stdin named -", {"-"}, "", worked, 510, 18, 11},
      {"stdin, nothing named", {}, "", worked, 510, 18, 11},
      {"stdin with byte 128", {"-f", "-"}, "", "c\x80", 509, 1, 1},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, and alive until the record has been checked, so the file is there
    // while the program reads it.
    ScratchFolder dir{"cli"};
    std::vector<std::string> args = c.args;
    // The table is const, so the placeholder is replaced in a copy of the arguments.
    for (std::string& arg : args) {
      if (arg == "@FILE") arg = dir.write("tune.txt", c.file_content).string();
    }
    json record = decode_json(args, c.input);
    EXPECT_EQ(record["info_code"], c.info_code);
    EXPECT_EQ(record["info_offset"], c.info_offset);
    EXPECT_EQ(record["note_num"], c.note_num);
  }
}

TEST(TuneSource, FileNameNamesTheWarning) {
  ScratchFolder dir{"cli"};
  std::string file = dir.write("song.mld", "O9 c").string();
  RunResult from_file = run_melodi({"check", "-f", file});
  // Searching backwards from position 0 can only match at the very start, so rfind(...) == 0 tests
  // for a prefix. "O9" ends at offset 2, which is column 3; the c at offset 3 overruns, which is
  // reported just past it, in column 5.
  EXPECT_EQ(from_file.err.rfind(file + ":1:3: warning: ", 0), 0u) << from_file.err;
  // The newline in front makes sure the second warning starts a line of its own. Unlike decode,
  // check shows both problems.
  EXPECT_NE(from_file.err.find("\n" + file + ":1:5: warning: "), std::string::npos);
  RunResult from_stdin = run_melodi({"check", "-f", "-"}, "O9 c");
  EXPECT_EQ(from_stdin.err.rfind("<stdin>:1:3: warning: ", 0), 0u) << from_stdin.err;
}

// A tune and the entire standard error expected for it, compared character by character.
struct PictureCase {
  const char* name;
  std::string tune;
  std::string err;
};

// The caret's place is counted from the start of the whole text, the offset from the track's.
TEST(Check, CaretUnderThePlace) {
  const PictureCase cases[] = {
      {"later track on a later line", "c|TS4/4 C2\ncdef gab cdef",
       "<text>:1:2: warning: Measure too long [503]\nc|TS4/4 C2\n ^\n"
       "<text>:1:1: note: the track has no time signature (TS), so every note overruns its "
       "measure\n"
       "<text>:2:10: warning: Measure length is incorrect [510]\ncdef gab cdef\n         ^\n"},
      {"tab copied into the caret line", "TS4/4 C2\r\n<\t>cdef gab cdef",
       "<text>:2:13: warning: Measure length is incorrect [510]\n<\t>cdef gab cdef\n \t          "
       "^\n"},
      {"one space for a character of several UTF-8 bytes", "TS4/4 C2 <F\u00fcr> cdef gab cdef",
       "<text>:1:26: warning: Measure length is incorrect [510]\n"
       "TS4/4 C2 <F\u00fcr> cdef gab cdef\n"
       "                        ^\n"},
      {"the end of a text that ends in a line break, at the end of its last line",
       "TS1/4 c\nTS4/4 C2 cdef gab\r\n",
       "<text>:2:18: warning: Measure length is incorrect [510]\nTS4/4 C2 cdef gab\n"
       "                 ^\n"},
      {"carriage return left out of the line", "TS4/4 C2 cdef gab \r\ncdef",
       "<text>:1:19: warning: Measure length is incorrect [510]\nTS4/4 C2 cdef gab \n"
       "                  ^\n"},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = run_melodi({"check", "--text", c.tune});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The column counts bytes and the caret line characters. In the UTF-8 case 25 bytes precede
    // the place, hence column 26, but two of them form one letter, so only 24 spaces stand before
    // the caret. A tab is repeated as a tab, so the caret lines up whatever the tab width.
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(Check, CleanTuneShowsNothing) {
  // Both tracks end on a full measure: four notes of the default length 4 in 4/4, and two in 2/4.
  RunResult run = run_melodi({"check", "--text", "TS4/4 cdef|TS2/4 gg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST(Check, QuietShowsNoWarningVerboseEachTrack) {
  RunResult quiet = run_melodi({"-q", "check", "--text", "TS1/4 O9 c"});
  // With -q the warnings go, but the exit status still tells that the tune has problems.
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  RunResult verbose = run_melodi({"-q", "-v", "check", "--text", "TS1/4 O9 c|TS1/4 c"});
  EXPECT_EQ(verbose.status, 1);
  EXPECT_EQ(verbose.out, "");
  // The lines of -v appear even when -q is given. They show the track's code and its offset from
  // 0, not a column: "TS1/4 O9" is 8 characters long.
  EXPECT_EQ(verbose.err, "<text>: track 1: 508 Octave set above maximum (offset 8)\n"
                         "<text>: track 2: 0 Success (offset 0)\n");
}

TEST(Check, TrackWithoutNotesIsAnError) {
  RunResult run = run_melodi({"check", "--text", "TS1/4 c|"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The tune has 8 characters, so the empty second track begins just past the '|', in column 9.
  EXPECT_EQ(run.err, "melodi: error: <text>: A tune track(s) contained zero notes [20003]: track 2 "
                     "(line 1, column 9) holds no notes: give it notes, or remove the '|' "
                     "before it\n");
}

// Two results that do not depend on each other: error concerns the tune as a whole, such as a
// track without notes, while info_code and info_offset come from decoding a single track.
struct CheckJsonCase {
  const char* name;
  const char* tune;
  int error;
  int info_code;
  int info_offset;
};

// Each of these tunes has a track without notes or a problem, so each check fails.
TEST(Check, JsonReadsAsTheControlsProperties) {
  // With an empty track in the tune, the info is that of the first such track: in "cdef|O3 O9|M?"
  // it is the second track's 508 at offset 5, counted from that track's own start, not the
  // third's. When all tracks hold notes, it is the last track's.
  const CheckJsonCase cases[] = {
      {"empty", "", 20003, 0, 0},
      {"single bar", "|", 20003, 0, 0},
      {"ends in bar", "TS4/4 cdef|", 20003, 0, 0},
      {"second track empty, offset from its start", "cdef|O3 O9|M?", 20003, 508, 5},
      {"all tracks hold notes: the last one's info", "TS4/4 cdef|TS1/4 O9 c", 0, 508, 8},
      {"bar inside a comment begins a track", "TS1/4 c<|>d", 20003, 509, 0},
  };
  for (const CheckJsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = run_melodi({"check", "--json", "--text", c.tune});
    // The status is 1 even where error is 0: there the octave problem alone makes the check fail.
    EXPECT_EQ(run.status, 1);
    json result = json::parse(run.out);
    EXPECT_EQ(result["error"], c.error);
    EXPECT_EQ(result["error_message"],
              c.error == 0 ? "Success" : "A tune track(s) contained zero notes");
    EXPECT_EQ(result["info_code"], c.info_code);
    EXPECT_EQ(result["info_offset"], c.info_offset);
    // The size is taken before "output" is read, because operator[] on a json object that is not
    // const inserts a missing key with a null value, which would change the count.
    EXPECT_EQ(result.size(), 8u);
    EXPECT_TRUE(result["output"].is_null()) << "check writes nothing";
  }
}

TEST(Check, JsonInfoMessage) {
  json result = json::parse(run_melodi({"check", "--json", "--text", "c|O3 O9"}).out);
  EXPECT_EQ(result["info_message"], "Octave set above maximum");
}

TEST(Usage, ErrorsExitWithTwo) {
  // Status 2 is kept for a wrong command line; a tune with problems gives 1. The device numbers 1
  // and 2 are refused because the option takes words only. The last case names a folder that does
  // not exist, so no sound file could appear even if the number were accepted.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"check", "--text", "tune.mld", "--text", "d"},
      {"decode", "--text", "c", "-f", "-"},
      {"check", "--text"},
      {"check", "--bogus", "c"},
      {"play", "--text", "c", "--device", "bogus"},
      {"render", "--text", "c"},
      {"help", "Tempo"},
      {"bogus"},
      {"play", "--text", "c", "--device", "1"},
      {"render", "--text", "c", "--device", "2", "-o", "no/such/folder/never.wav"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult run = run_melodi(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("melodi: error: ", 0), 0u) << run.err;
  }
}

// A usage error the parse finds names the option or argument at fault and points to --help;
// an option's name is taken whole, never abbreviated.
TEST(Usage, ParseErrorsNameWhatIsWrong) {
  // Each text is the start of the message after "melodi: error: ". An option is named in its long
  // form even when the short one was typed, so -j 257 is reported as --jobs, and -o together with
  // --output counts as the same option given twice. Several values lie just past a limit: 257 for
  // 256, 65536 for 65535. "-o -" and /dev/stdout are both standard output, so they clash as one
  // file.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--bogus", "check", "--text", "c"}, "unknown option '--bogus'"},
      {{"-x", "check", "--text", "c"}, "unknown option '-x'"},
      {{"check", "--jso", "--text", "c"}, "unknown option '--jso'"},
      {{"midi", "--out", "x.mid", "--text", "c"}, "unknown option '--out'"},
      {{"play", "--o", "x.wav", "--text", "c"}, "unknown option '--o'"},
      {{"check", "-j", "2", "--text", "c"}, "unknown option '-j'"},
      {{"check", "--json=1", "--text", "c"}, "--json takes no value"},
      {{"play", "--text", "c", "--device"}, "--device needs a value"},
      {{"serve", "--port", "1", "--port", "2"}, "--port given more than once"},
      {{"midi", "-o", "a.mid", "--output", "b.mid", "--text", "c"},
       "--output given more than once"},
      {{"render", "--text", "c", "-j", "257"}, "--jobs: 257 is not a whole number from 1 to 256"},
      {{"render", "--text", "c", "-j2x"}, "--jobs: 2x is not a whole number from 1 to 256"},
      {{"render", "--text", "c", "-o", "x.wav", "--trace-sound", "x.wav"},
       "--trace-sound: the file --output writes; name another"},
      {{"play", "--text", "c", "-o", "-", "--trace-sound", "/dev/stdout"},
       "--trace-sound: the file --output writes; name another"},
      {{"serve", "--port", "65536"}, "--port: 65536 is not a whole number from 0 to 65535"},
      {{"render", "--text", "c", "--rate", "96001"}, "--rate: 96001 is not a whole number"},
      {{"render", "--text", "c", "--gain", "10.5"}, "--gain: the gain is a factor from 0 to 10"},
      {{"render", "--text", "c", "--format", "mp3"}, "--format: mp3 is not one of wav, flac, ogg"},
      {{"play", "--text", "c", "--device", "pc"}, "--device: pc is not one of sequencer, speaker"},
      {{"decode", "a.mld", "b.mld"}, "unexpected argument 'b.mld'"},
      {{"help", "Text", "Wait"}, "unexpected argument 'Wait'"},
      {{"about", "now"}, "unexpected argument 'now'"},
      {{"serve", "8000"}, "unexpected argument '8000'"},
      {{"roll", "--text", "c", "-o", ""}, "--output: an empty name names no file"},
      {{"-q"}, "no command; the commands are decode, check, midi"},
  };
  for (const auto& [args, says] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult run = run_melodi(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Only the start and, below, the closing hint are compared, so a case may cut its text short;
    // what lies between is not checked.
    EXPECT_EQ(run.err.rfind(std::string("melodi: error: ") + says, 0), 0u) << run.err;
    EXPECT_TRUE(run.err.ends_with("\nRun with --help for more information.\n")) << run.err;
  }
}

// Options come before, between or after the files, the program's own among them; after "--"
// every argument is a file, even one that looks like an option.
TEST(Usage, OptionsAnywhereUntilDoubleDash) {
  ScratchFolder dir{"cli"};
  const std::string first = dir.write("first.mld", "TS4/4 cdef").string();
  const std::string second = dir.write("second.mld", "TS4/4 cdef O9 c").string();
  RunResult run = run_melodi({"check", first, "--json", second, "-q"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // Under --json each file gives one object on a line of its own, so the first newline divates the
  // two results. Without one, the test ends here rather than parse the wrong pieces.
  const std::size_t line_end = run.out.find('\n');
  ASSERT_NE(line_end, std::string::npos) << run.out;
  EXPECT_EQ(json::parse(run.out.substr(0, line_end))["file"], first);
  EXPECT_EQ(json::parse(run.out.substr(line_end + 1))["tracks"][0]["problems"][0]["info_code"],
            508);

  // "--json" is now a file name, looked up in the working directory, where none may exist. As it
  // is no longer an option, no object is printed and the error goes to standard error alone.
  RunResult dashed = run_melodi({"check", "--", "--json"});
  EXPECT_EQ(dashed.status, 1);
  EXPECT_EQ(dashed.out, "");
  EXPECT_EQ(dashed.err.rfind("melodi: error: cannot read --json: No such file", 0), 0u)
      << dashed.err;
}

// --version outranks --help, which outranks any usage error; the program's --help before a
// command is that command's.
TEST(Usage, HelpAndVersionOutrankUsageErrors) {
  const std::string help = run_melodi({"check", "--help"}).out;
  // The other spellings are compared with this text, so it must first be shown to be the help of
  // check; otherwise two equally wrong outputs would pass.
  ASSERT_EQ(help.rfind("Usage: melodi check [OPTION]... [FILE]...\nCheck every track and show "
                       "where problems are.\n",
                       0),
            0u)
      << help;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", "-h"}, {"--help", "check"}, {"-q", "check", "--bogus", "x", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    RunResult run = run_melodi(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, help);
    EXPECT_EQ(run.err, "");
  }
  RunResult version = run_melodi({"check", "--bogus", "--help", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("melodi ", 0), 0u) << version.out;
  EXPECT_EQ(run_melodi({"--version"}).out, version.out);
}

// A tune that cannot be had is a failure that names it, in every command, with the outcome
// object under --json; an endless input is read no further than Text can hold.
TEST(Input, UnreadableOrTooLongFails) {
  ScratchFolder dir{"cli"};
  // 65,535 characters is the longest tune accepted, so one more is the shortest that must be
  // refused.
  const std::string longest(65535, 'c');
  const std::string too_long = longest + "c";
  const std::filesystem::path fifo = dir.path() / "endless";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The explicit length keeps the zero bytes. Built from the literal alone, the string would end
  // at the first NUL and hold only "MThd", and the case would not test what it is for.
  const std::filesystem::path binary = dir.write("binary.mid", std::string("MThd\0\0\0\6", 8));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    const char* says;
  };
  const Case cases[] = {
      {"missing file", {"-f", "no/such/file"}, "", "cannot read no/such/file: No such file"},
      {"text too long", {"--text", too_long}, "", "<text>: the tune is longer than the 65,535"},
      {"input too long", {"-f", "-"}, too_long, "<stdin>: the tune is longer than the 65,535"},
      {"endless input", {"-f", fifo.string()}, "", "endless: the tune is longer than the 65,535"},
      {"a folder", {dir.path().string()}, "", "Is a directory"},
      {"a binary file", {binary.string()}, "", "binary.mid: not a tune: it holds a NUL byte"},
  };
  for (const char* command : {"check", "midi", "decode", "play"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.name);
      // Declared before the thread that reads it, so it is destroyed after the thread object.
      std::atomic<bool> stop = false;
      std::thread feeder;
      // Started before the run, because run_melodi returns only when the program has ended, and
      // the program needs a writer while it reads. Every case has at least one argument, so back()
      // is valid.
      if (c.args.back() == fifo.string())
        feeder = std::thread(feed_until_closed, fifo, std::cref(stop));
      const std::string_view name = command;
      std::vector<std::string> args{command, "--json"};
      // These two are given an output file, so that the last check can show that a failed run
      // leaves none behind. midi gets -o because it does not know --out, which play accepts.
      if (name == "midi" || name == "play")
        args.insert(args.end(), {name == "midi" ? "-o" : "--out", (dir.path() / "out").string()});
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunResult run = run_melodi(args, c.input);
      // stop must be set before the join: if the program never opened the FIFO, the feeder is
      // still retrying its open and would go on for ever. No fatal assertion may come between the
      // start and the join, since destroying a joinable thread ends the whole test program.
      stop = true;
      if (feeder.joinable()) feeder.join();
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      json outcome = json::parse(run.out);
      EXPECT_EQ(outcome["error"], -1);
      EXPECT_EQ(outcome["tracks"], json::array());
      EXPECT_NE(outcome["error_message"].get<std::string>().find(c.says), std::string::npos);
      // The folder serves all commands and cases, so a file left by one run would make the later
      // ones fail here too.
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    }
  }
  // The longest tune is read whole: 500 notes without a time signature overrun, the 501st is
  // refused.
  RunResult fits = run_melodi({"check", "-q", "--json", "-f", "-"}, longest);
  // Notes 1 to 500 each add one problem and the refused one adds the last, with code 500 at offset
  // 500, the place of the 501st c. Reading stops there, so the list has 501 entries and not
  // 65,535.
  json problems = json::parse(fits.out)["tracks"][0]["problems"];
  ASSERT_EQ(problems.size(), 501u) << fits.err;
  EXPECT_EQ(problems[500]["info_code"], 500);
  EXPECT_EQ(problems[500]["offset"], 500);
}

// A slip of the command's name is answered with the nearest command; a word that is nowhere
// near one with the list of them.
TEST(Usage, UnknownCommandSuggestsTheNearest) {
  // The slips are a missing letter or two letters exchanged. "c" begins "check" but is still
  // answered with the list, since commands are not completed from their first letters. Where a
  // text ends in a newline, the message is checked to the end of its line.
  const std::pair<const char*, const char*> cases[] = {
      {"chek", "unknown command 'chek'; did you mean 'check'?\n"},
      {"rnder", "unknown command 'rnder'; did you mean 'render'?\n"},
      {"hlep", "unknown command 'hlep'; did you mean 'help'?\n"},
      {"bogus",
       "unknown command 'bogus'; the commands are decode, check, midi, play, render, roll, "
       "score, serve, about, help\n"},
      {"c", "unknown command 'c'; the commands are decode"},
  };
  for (const auto& [word, says] : cases) {
    SCOPED_TRACE(word);
    RunResult run = run_melodi({"-q", word, "--text", "c"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(std::string("melodi: error: ") + says, 0), 0u) << run.err;
  }
}

// The help of each command calls a file FILE and shows the words a choice takes, never the
// numbers that stand for them inside.
// Help as GNU programs give it: options with their values (-o, --output=FILE), the choices
// named, the hidden --out left out, and no line longer than a terminal of 80 columns.
TEST(Usage, HelpTextsNameFilesAndChoices) {
  for (const char* command :
       {"", "decode", "check", "midi", "play", "render", "roll", "serve", "about", "help"}) {
    SCOPED_TRACE(command);
    // The empty name stands for the program's own help, which takes no command before --help.
    RunResult run = run_melodi(*command == '\0' ? std::vector<std::string>{"--help"}
                                                : std::vector<std::string>{command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("FILE TEXT"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("->"), std::string::npos) << run.out;
    // The equals sign matters: "--output=" does not contain "--out=", so only the hidden spelling
    // would be found.
    EXPECT_EQ(run.out.find("--out="), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  -h, --help  "), std::string::npos) << run.out;
    std::istringstream lines(run.out);
    // A limit of 79 leaves the last of the 80 columns free. The size is in bytes, so a character
    // of several bytes counts more than once.
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 79u) << line;
    const std::string_view name = command;
    if (name == "midi" || name == "play" || name == "render") {
      EXPECT_NE(run.out.find("  -o, --output=FILE  "), std::string::npos) << run.out;
    }
    if (name == "play" || name == "render") {
      EXPECT_NE(run.out.find("      --device=DEVICE  "), std::string::npos);
      EXPECT_NE(run.out.find("sequencer or speaker"), std::string::npos);
      EXPECT_NE(run.out.find("      --soundfont=FILE  "), std::string::npos);
      EXPECT_NE(run.out.find("      --trace-sound=FILE  "), std::string::npos);
    }
  }
}

TEST(Usage, HelpAndVersion) {
  RunResult help = run_melodi({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("check"), std::string::npos);
  EXPECT_NE(help.out.find("decode"), std::string::npos);
  RunResult command_help = run_melodi({"check", "--help"});
  EXPECT_EQ(command_help.status, 0);
  EXPECT_NE(command_help.out.find("--json"), std::string::npos);
}

// One version number: the one the About box shows is the one --version prints.
TEST(Usage, VersionIsTheAboutBoxs) {
  RunResult about = run_melodi({"about"});
  ASSERT_EQ(about.status, 0) << about.err;
  const std::size_t start = about.out.find("Version ");
  ASSERT_NE(start, std::string::npos) << about.out;
  // "Version " is 8 characters long, so the number starts at start + 8 and runs to the next space.
  // With start at 10 and that space at 21, it is the 3 characters from 18 on. Without a further
  // space, substr takes all the rest.
  const std::size_t end = about.out.find(' ', start + 8);
  const std::string number = about.out.substr(start + 8, end - start - 8);
  RunResult version = run_melodi({"--version"});
  EXPECT_EQ(version.status, 0);
  // The entire output is compared, so --version may print nothing besides the name and the number.
  EXPECT_EQ(version.out, "melodi " + number + "\n");
}

} // namespace
} // namespace melodi::test
