// The problems of a tune as the commands that give it to the control show them: every problem of
// every track on standard error in check, midi, render and play alike, the exit status they
// give, --strict, the JSON of the tracks, and a standard output that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/run_melodi.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Three tracks, the third on a line of its own. Track 1 (offsets 0 to 28) checks measures at
// blanks: the group cde is short (510 at 27, just past its blank) and c5 has no valid length
// (504 at 28). Track 2 (from 30) has no TS: M? is no option (505 at 31), O9 is too high (508 at
// 35, after the 9), and its one note overruns (503 at 37, just past the c). Track 3 (from 39)
// names notes of the other naming: a under shape notes (502 at 48), r under letters (501 at 55).
const std::string kTune = "T250 L16 TS1/4 C2 cdef cde c5|M? O9 c\n|TS1/4 NS a r NN r";
const std::string kLine1 = "T250 L16 TS1/4 C2 cdef cde c5|M? O9 c";
const std::string kLine2 = "|TS1/4 NS a r NN r";

std::string warning(int line, int column, const std::string& message, int code,
                    const std::string& text) {
  return "<text>:" + std::to_string(line) + ":" + std::to_string(column) + ": warning: " + message +
         " [" + std::to_string(code) + "]\n" + text + "\n" +
         std::string(static_cast<std::size_t>(column - 1), ' ') + "^\n";
}

const std::string kWarnings =
    warning(1, 28, "Measure length is incorrect", 510, kLine1) +
    warning(1, 29, "Invalid length", 504, kLine1) +
    warning(1, 32, "Invalid option after M", 505, kLine1) +
    warning(1, 36, "Octave set above maximum", 508, kLine1) +
    warning(1, 38, "Measure too long", 503, kLine1) +
    "<text>:1:31: note: the track has no time signature (TS), so every note overruns its "
    "measure\n" +
    warning(2, 11, "Invalid note", 502, kLine2) +
    warning(2, 18, "Invalid shaped note", 501, kLine2);

// A run with its own TMPDIR, which must hold nothing afterwards, and its own runtime folder for
// the speaker's lock; "@OUT" in the arguments stands for a file in the folder.
class Sandbox {
public:
  Sandbox() {
    fs::create_directory(dir_ / "tmp");
    fs::create_directory(dir_ / "run");
  }
  fs::path out() const { return dir_ / "out"; }
  fs::path file(const std::string& name) const { return dir_ / name; }
  RunResult run(std::vector<std::string> args) const {
    for (std::string& arg : args)
      if (arg == "@OUT") arg = out().string();
    return run_melodi(args, "", env());
  }
  Environment env() const {
    return {"TMPDIR=" + (dir_ / "tmp").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string()};
  }
  bool tmp_is_empty() const { return fs::is_empty(dir_ / "tmp"); }

private:
  ScratchFolder dir_{"problems"};
};

struct CommandCase {
  const char* name;
  std::vector<std::string> args; // the tune follows
  bool writes;                   // whether a file comes out at @OUT
};

const CommandCase kCommands[] = {
    {"check", {"check"}, false},
    {"midi", {"midi", "-o", "@OUT"}, true},
    {"render", {"render", "--device", "speaker", "-o", "@OUT"}, true},
    {"play", {"play", "--device", "speaker", "--wait", "--out", "@OUT"}, true},
};

std::vector<std::string> with_tune(const CommandCase& c, std::vector<std::string> options,
                                   const std::string& tune = kTune) {
  std::vector<std::string> args = c.args;
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--text=" + tune);
  return args;
}

// Every command shows the same warnings, and nothing else: check fails for them, the others
// do their work.
TEST(Problems, EveryProblemOfEveryTrackInEveryCommand) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    RunResult run = box.run(with_tune(c, {}));
    EXPECT_EQ(run.status, c.writes ? 0 : 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kWarnings);
    EXPECT_EQ(fs::exists(box.out()), c.writes);
    RunResult quiet = box.run(with_tune(c, {"-q"}));
    EXPECT_EQ(quiet.status, run.status);
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

// The warnings come before the command's work: before the error of a file that cannot be made.
TEST(Problems, ShownBeforeTheCommandsError) {
  Sandbox box;
  RunResult run = box.run({"midi", "-o", box.file("no/such/tune.mid").string(), "--text=" + kTune});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind(kWarnings, 0), 0u) << run.err;
  EXPECT_NE(run.err.find("melodi: error: <text>: Error creating MIDI file [20008]"),
            std::string::npos);
}

struct TextCase {
  const char* name;
  std::string tune;
  std::string first_line; // of standard error
};

// A decode that ends early says so, and names a character that does not show.
TEST(Problems, WhereTheRestOfATrackIsNotRead) {
  const std::string rest = "; the rest of the track is not read [";
  const TextCase cases[] = {
      {"a tab", "TS1/4 c\td", "<text>:1:8: warning: Invalid character (a tab)" + rest + "509]"},
      {"a letter", "TS1/4 cX", "<text>:1:8: warning: Invalid character" + rest + "509]"},
      {"an upper-case note name", "TS1/4 cA",
       "<text>:1:8: warning: Invalid character (note names are lower case: a)" + rest + "509]"},
      {"a control character", "TS1/4 c\x01",
       "<text>:1:8: warning: Invalid character (the control "
       "character 0x01)" +
           rest + "509]"},
      {"a no-break space",
       "TS1/4 c\xc2\xa0"
       "d",
       "<text>:1:8: warning: Invalid character (the byte 0xC2)" + rest + "509]"},
      {"the 501st note", "TS1/4 " + std::string(501, 'c'),
       "<text>:1:507: warning: Maximum number of notes exceeded" + rest + "500]"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = run_melodi({"check", "--text=" + c.tune});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
  }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// One note for each track without a time signature, just after its first overrun and at the
// track's start; a track that gives one later still overruns before it, with no note.
TEST(Problems, OneNoteForATrackWithoutTimeSignature) {
  const std::string note = "note: the track has no time signature (TS)";
  RunResult run = run_melodi({"check", "--text", "cdefg|TS4/4 cdef|gg|cd TS4/4 efga"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(occurrences(run.err, "warning: Measure too long [503]"), 5u + 2u + 2u);
  EXPECT_EQ(occurrences(run.err, note), 2u);
  EXPECT_NE(run.err.find("<text>:1:2: warning: Measure too long [503]\ncdefg|"), std::string::npos);
  EXPECT_NE(run.err.find(" ^\n<text>:1:1: " + note), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("<text>:1:19: warning: Measure too long [503]"), std::string::npos);
  EXPECT_NE(run.err.find("^\n<text>:1:18: " + note), std::string::npos) << run.err;
}

// --strict makes a problem an error: nothing written or played, an old file left as it was.
// A tune without problems goes through.
TEST(Problems, StrictWritesAndPlaysNothing) {
  for (const CommandCase& c : kCommands) {
    if (!c.writes) continue;
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::ofstream(box.out()) << "old";
    const fs::file_time_type written = fs::last_write_time(box.out());
    RunResult run = box.run(with_tune(c, {"--strict"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kWarnings + "melodi: error: <text>: the tune has 7 problems, and --strict "
                                   "allows none\n");
    EXPECT_EQ(read_bytes(box.out()), "old");
    EXPECT_EQ(fs::last_write_time(box.out()), written);
    RunResult clean = box.run(with_tune(c, {"--strict"}, "T250 TS1/4 L16 cdef"));
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    EXPECT_NE(read_bytes(box.out()), "old");
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

// Under --json a refusal is the outcome of a tune that never reached the control, with its
// tracks.
TEST(Problems, StrictRefusalAsJson) {
  Sandbox box;
  RunResult run = box.run({"midi", "-o", "@OUT", "--strict", "--json", "--text=M? c"});
  EXPECT_EQ(run.status, 1);
  json outcome = json::parse(run.out);
  EXPECT_EQ(outcome["error"], -1);
  EXPECT_EQ(outcome["error_message"], "the tune has 2 problems, and --strict allows none");
  ASSERT_EQ(outcome["tracks"].size(), 1u);
  EXPECT_EQ(outcome["tracks"][0]["problems"].size(), 2u);
  EXPECT_FALSE(fs::exists(box.out()));
}

json problem(int code, const char* message, int offset, int line, int column) {
  return {{"info_code", code},
          {"info_message", message},
          {"offset", offset},
          {"line", line},
          {"column", column}};
}

json track(int number, int start, int code, const char* message, int offset, int line, int column,
           json problems) {
  return {{"track", number},       {"start", start},
          {"info_code", code},     {"info_message", message},
          {"info_offset", offset}, {"line", line},
          {"column", column},      {"problems", std::move(problems)},
          {"notes", json::array()}};
}

// Each track's information properties are those of its last problem; offsets count from the
// track's start, lines and columns in the whole text.
const json kTracks = {
    track(1, 0, 504, "Invalid length", 28, 1, 29,
          {problem(510, "Measure length is incorrect", 27, 1, 28),
           problem(504, "Invalid length", 28, 1, 29)}),
    track(2, 30, 503, "Measure too long", 7, 1, 38,
          {problem(505, "Invalid option after M", 1, 1, 32),
           problem(508, "Octave set above maximum", 5, 1, 36),
           problem(503, "Measure too long", 7, 1, 38)}),
    track(3, 39, 501, "Invalid shaped note", 16, 2, 18,
          {problem(502, "Invalid note", 9, 2, 11), problem(501, "Invalid shaped note", 16, 2, 18)}),
};

const std::vector<std::string> kOutcomeKeys = {"file",      "error",        "error_message",
                                               "info_code", "info_message", "info_offset",
                                               "tracks",    "output"};

// Every command's outcome names the tune and lists its tracks alike; the control's properties
// come first, read after the command: the last track's for check (given as Text last) and midi
// (decoded last), the first track's for a play on the speaker (decoded again to be played).
TEST(Problems, JsonListsEveryTrack) {
  const std::pair<int, int> info[] = {{501, 16}, {501, 16}, {504, 28}, {504, 28}};
  for (std::size_t n = 0; n < std::size(kCommands); ++n) {
    const CommandCase& c = kCommands[n];
    SCOPED_TRACE(c.name);
    Sandbox box;
    RunResult run = box.run(with_tune(c, {"--json", "-q"}));
    const json outcome = json::parse(run.out);
    const auto in_order = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : in_order.items())
      keys.push_back(key);
    EXPECT_EQ(keys, kOutcomeKeys);
    EXPECT_EQ(outcome["file"], "<text>");
    EXPECT_EQ(outcome["error"], 0);
    EXPECT_EQ(outcome["info_code"], info[n].first);
    EXPECT_EQ(outcome["info_offset"], info[n].second);
    EXPECT_EQ(outcome["tracks"], kTracks);
  }
}

// Runs script with sh in folder, $MELODI naming the program; its exit status, and standard
// error in err. The script may not hold a single quote.
int shell(const fs::path& folder, const std::string& script, std::string& err) {
  const fs::path err_file = folder / "stderr";
  const std::string command = "cd '" + folder.string() + "' && MELODI='" MELODI_BIN "' sh -c '" +
                              script + "' 2>'" + err_file.string() + "'";
  const int status = std::system(command.c_str());
  err = read_bytes(err_file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What cannot be written to standard output fails the command, which says why: a pipe whose
// reader has gone (opened on a FIFO, whose one reader is closed at once), a device that is full.
TEST(Problems, StandardOutputThatCannotBeWritten) {
  ScratchFolder dir{"problems"};
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  const std::string broken = "exec 4<>fifo; exec 5>fifo; exec 4<&-; $MELODI ";
  struct Case {
    const char* name;
    std::string script;
    int status;
    const char* says;
  } cases[] = {
      // A reader that went away ends the run quietly, as SIGPIPE ends other programs.
      {"check --json into a broken pipe", broken + "check --json --text TS1/4c >&5", 141, ""},
      {"a MIDI file into a broken pipe", broken + "midi --text TS1/4c -o - >&5", 141, ""},
      {"a picture into a broken pipe", broken + "roll --text TS1/4c -o - >&5", 141, ""},
      {"a sound file into a broken pipe", broken + "render --text TS1/4c -o - >&5", 141, ""},
      {"closed standard output", "$MELODI check --json --text TS1/4c >&-", 1,
       "melodi: error: cannot write standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(shell(dir.path(), c.script, err), c.status);
    if (*c.says == '\0')
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may make device nodes";
  ASSERT_EQ(mknod((dir.path() / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  std::string err;
  EXPECT_EQ(shell(dir.path(), "$MELODI check --json --text TS1/4c > full", err), 1);
  EXPECT_EQ(err, "melodi: error: cannot write standard output: No space left on device\n");
  EXPECT_EQ(shell(dir.path(), "$MELODI decode --json --text TS1/4c > full", err), 1);
  EXPECT_EQ(shell(dir.path(), "$MELODI check --text TS1/4c > full", err), 0) << "nothing to write";
}

} // namespace
} // namespace melodi::test
