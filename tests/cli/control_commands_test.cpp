// The commands that go through the control instance: midi, play, render, about and help, run
// as a user runs them, each in a temporary folder of its own that must be empty afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cli/sandbox.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// In the order a parsed object lists them.
const json kOutcomeKeys = {"error",        "error_message", "file",   "info_code",
                           "info_message", "info_offset",   "output", "tracks"};

void expect_outcome_shape(const json& outcome) {
  ASSERT_TRUE(outcome.is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : outcome.items())
    keys.push_back(key);
  EXPECT_EQ(json(keys), kOutcomeKeys);
}

TEST(Midi, WritesTheFileThroughTheControl) {
  Sandbox box;
  const fs::path out = box.file("tune.mid");
  RunResult run = box.run({"midi", "--text", "TS4/4 cdef", "-o", out.string(), "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  json outcome = json::parse(run.out);
  expect_outcome_shape(outcome);
  EXPECT_EQ(outcome["error"], 0);
  EXPECT_EQ(outcome["error_message"], "Success");
  EXPECT_EQ(outcome["info_code"], 0);
  // One track: format 0, one track chunk, 96 ticks to the quarter note.
  const std::string header("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
  const std::string bytes = read_bytes(out);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  RunResult piped = box.run({"midi", "--text", "TS4/4 cdef", "-o", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, bytes);
  EXPECT_TRUE(box.tmp_is_empty());
}

struct RefusalCase {
  const char* name;
  const char* tune;
  const char* file; // in the sandbox
  int error;
  const char* message;
};

TEST(Midi, RefusalsLeaveNoFile) {
  const RefusalCase cases[] = {
      {"a track without notes", "cdef|", "tune.mid", 20003, "A tune track(s) contained zero notes"},
      {"a folder that does not exist", "cdef", "no/such/tune.mid", 20008,
       "Error creating MIDI file"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    RunResult run = box.run({"midi", "--text", c.tune, "-o", box.file(c.file).string(), "--json"});
    EXPECT_EQ(run.status, 1);
    json outcome = json::parse(run.out);
    EXPECT_EQ(outcome["error"], c.error);
    EXPECT_EQ(outcome["error_message"], c.message);
    EXPECT_FALSE(fs::exists(box.file(c.file)));
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

// A folder some 300 characters deep in the sandbox, made; relative to the sandbox.
fs::path make_deep_folder(const Sandbox& box) {
  fs::path deep;
  for (char part = 'a'; part < 'g'; ++part)
    deep /= std::string(48, part);
  fs::create_directories(box.file(deep.string()));
  return deep;
}

// A name longer than the 143 characters a FileName holds still names the file it names, and
// the messages name it as it was given; only a base name that is itself too long is refused.
TEST(Midi, LongNamesWriteTheFileTheyName) {
  Sandbox box;
  const std::string image = box.run({"midi", "--text", "TS4/4 cdef", "-o", "-"}).out;
  ASSERT_EQ(image.substr(0, 4), "MThd");
  const fs::path deep = box.file(make_deep_folder(box).string());
  ASSERT_GT(deep.string().size(), 300u);
  for (const std::string& base : {std::string("tune.mid"), std::string(143, 'n')}) {
    SCOPED_TRACE(base.size());
    RunResult run = box.run({"midi", "--text", "TS4/4 cdef", "-o", (deep / base).string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_bytes(deep / base), image);
    EXPECT_EQ(fs::remove(deep / base), true);
  }
  EXPECT_TRUE(fs::is_empty(deep));
  EXPECT_TRUE(box.tmp_is_empty());

  const fs::path too_long = deep / std::string(144, 'n');
  RunResult refused = box.run({"midi", "--text", "TS4/4 cdef", "-o", too_long.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(too_long.string() + ": the file's own name is 144 characters long"),
            std::string::npos)
      << refused.err;
  ASSERT_EQ(mkfifo((deep / "fifo").c_str(), 0600), 0);
  RunResult fifo = box.run({"midi", "--text", "TS4/4 cdef", "-o", (deep / "fifo").string()});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_NE(fifo.err.find((deep / "fifo").string() + ": a pipe that nothing reads"),
            std::string::npos)
      << fifo.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(deep))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"fifo"});
}

// Runs script with sh in the sandbox's folder, $MELODI naming the program; its exit status.
// The script may not hold a single quote.
int shell(const Sandbox& box, const std::string& script) {
  std::string command = "cd '" + box.file("").string() + "' && env";
  for (const std::string& variable : box.env())
    command += " '" + variable + "'";
  command += " MELODI='" MELODI_BIN "' sh -c '" + script + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A long name relative to the working folder, with the tune read from a file named relative
// to it as well.
TEST(Midi, LongRelativeNamesKeepRelativeInputs) {
  Sandbox box;
  const fs::path deep = make_deep_folder(box);
  std::ofstream(box.file("tune.mld")) << "TS4/4 cdef";
  const std::string image = box.run({"midi", box.file("tune.mld").string(), "-o", "-"}).out;
  ASSERT_EQ(image.substr(0, 4), "MThd");
  const fs::path name = deep / "tune.mid";
  ASSERT_GT(name.string().size(), 143u);
  EXPECT_EQ(shell(box, "$MELODI midi tune.mld -o " + name.string()), 0);
  EXPECT_EQ(read_bytes(box.file(name.string())), image);
}

// Standard output named as a file is written through the descriptor the shell gave: appended
// to a log, or between what the script writes before and after.
TEST(Outputs, StandardOutputByNameIsTheDescriptor) {
  Sandbox box;
  const std::string image = box.run({"midi", "--text", "TS4/4 cdef", "-o", "-"}).out;
  ASSERT_EQ(image.substr(0, 4), "MThd");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    std::ofstream(box.file("log.txt")) << "LOG\n";
    std::string script =
        "$MELODI midi --text \"TS4/4 cdef\" -o " + std::string(name) + " >> log.txt";
    EXPECT_EQ(shell(box, script), 0);
    EXPECT_EQ(read_bytes(box.file("log.txt")), "LOG\n" + image);
    script = "{ printf HEAD; $MELODI midi --text \"TS4/4 cdef\" -o " + std::string(name) +
             "; printf TAIL; } > out.bin";
    EXPECT_EQ(shell(box, script), 0);
    EXPECT_EQ(read_bytes(box.file("out.bin")), "HEAD" + image + "TAIL");
  }
  EXPECT_TRUE(box.tmp_is_empty());
}

// With the file on standard output, --json's outcome goes to standard error: the file stays
// whole, byte for byte what the command writes into a file.
TEST(Outputs, TheOutcomeOfAFileOnStandardOutputGoesToStandardError) {
  Sandbox box;
  const std::vector<std::vector<std::string>> commands = {
      {"midi", "--text", "TS4/4 cdef", "out.mid"},
      {"render", "--device", "speaker", "--text", "TS4/4 cdef", "out.wav"},
  };
  for (std::vector<std::string> command : commands) {
    SCOPED_TRACE(command[0]);
    const fs::path file = box.file(command.back());
    command.pop_back();
    std::vector<std::string> to_file = command;
    to_file.insert(to_file.end(), {"-o", file.string()});
    ASSERT_EQ(box.run(to_file).status, 0);
    std::vector<std::string> piped = command;
    piped.insert(piped.end(), {"-o", "-", "--json"});
    const RunResult run = box.run(piped);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == read_bytes(file)) << "the file on standard output";
    EXPECT_EQ(json::parse(run.err)["error_message"], "Success") << run.err;
  }
}

// Every command that writes takes its file as -o or --output; play and render also take
// --out, the name scripts used before, and refuse the file named twice.
TEST(Outputs, EveryWritingCommandTakesDashOAndOutput) {
  Sandbox box;
  const std::vector<std::string> commands[] = {
      {"midi"}, {"render", "--device", "speaker"}, {"play", "--device", "speaker", "--wait"}};
  for (const std::vector<std::string>& command : commands) {
    for (const char* name : {"-o", "--output", "--out"}) {
      if (command[0] == "midi" && std::string_view(name) == "--out") continue;
      SCOPED_TRACE(command[0] + " " + name);
      const fs::path out = box.file("out");
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--text", "T240 L64 c", name, out.string()});
      RunResult run = box.run(args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_GT(fs::file_size(out), 44u);
      fs::remove(out);
    }
  }
  for (const char* command : {"play", "render"}) {
    SCOPED_TRACE(command);
    RunResult twice = box.run(
        {command, "--text", "c", "-o", box.file("a").string(), "--out", box.file("b").string()});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err.rfind("melodi: error: --output", 0), 0u) << twice.err;
  }
  EXPECT_FALSE(fs::exists(box.file("a")));
  EXPECT_FALSE(fs::exists(box.file("b")));
  EXPECT_TRUE(box.tmp_is_empty());
}

// What cannot take the file is an error at once, with its reason, and stays as it was.
TEST(Outputs, NamesThatCannotTakeTheFile) {
  Sandbox box;
  ASSERT_EQ(mkfifo(box.file("fifo").c_str(), 0600), 0);
  fs::create_symlink("loop2", box.file("loop1"));
  fs::create_symlink("loop1", box.file("loop2"));
  const std::pair<const char*, const char*> cases[] = {
      {"fifo", "fifo: a pipe that nothing reads"},
      {"loop1", "loop1: Too many levels of symbolic links"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    for (const char* command : {"midi", "render"}) {
      RunResult run = box.run({command, "--text", "TS4/4 cdef", "-o", box.file(name).string()});
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(fs::status(box.file("fifo")).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_symlink(box.file("loop1")));
  EXPECT_TRUE(box.tmp_is_empty());
}

// A device is written in place and its errors reported; the node is made in the sandbox.
TEST(Outputs, DevicesStayDevices) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may make device nodes";
  Sandbox box;
  ASSERT_EQ(mknod(box.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  ASSERT_EQ(mknod(box.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  for (const char* command : {"midi", "render"}) {
    SCOPED_TRACE(command);
    RunResult full = box.run({command, "--text", "TS4/4 cdef", "-o", box.file("full").string()});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("full: No space left on device"), std::string::npos) << full.err;
    EXPECT_EQ(box.run({command, "--text", "TS4/4 cdef", "-o", box.file("null").string()}).status,
              0);
    EXPECT_TRUE(fs::is_character_file(box.file("full")));
    EXPECT_TRUE(fs::is_character_file(box.file("null")));
  }
  EXPECT_TRUE(box.tmp_is_empty());
}

// A file-size limit fails the write, which every command reports; nothing is left behind, and
// a reader that goes away early leaves nothing either.
TEST(Outputs, FailuresLeaveNothingBehind) {
  Sandbox box;
  std::ofstream(box.file("old.wav")) << "old";
  EXPECT_EQ(
      shell(box, "ulimit -f 10; $MELODI render --device speaker --text \"T60 cdefg\" -o old.wav"),
      1);
  EXPECT_EQ(
      shell(box, "ulimit -f 1; $MELODI render --device speaker --text \"T60 cdefg\" -o new.wav"),
      1);
  EXPECT_EQ(read_bytes(box.file("old.wav")), "old");
  EXPECT_FALSE(fs::exists(box.file("new.wav")));
  shell(box, "$MELODI midi --text \"TS4/4 cdef\" -o - | (exec 0<&-; sleep 0.2)");
  EXPECT_TRUE(box.tmp_is_empty());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(box.file("")))
    left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"old.wav", "run", "tmp"}));
}

// A waiting play polls the speaker's status all through the tune: the trace counts the polls
// in one line instead of growing with the time waited. Each poll sleeps until the status may
// have turned, so that a second of tune takes a few dozen polls, not millions.
TEST(Outputs, TraceOfAWaitingPlayGrowsWithTheTune) {
  Sandbox box;
  RunResult run =
      box.run({"play", "--text", "T240 L8 cdef", "--device", "speaker", "--wait", "--out",
               box.file("out.wav").string(), "--trace-sound", box.file("trace").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream trace(box.file("trace"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);)
    lines.push_back(line);
  EXPECT_LT(lines.size(), 40u);
  long polls = 0;
  for (const std::string& line : lines) {
    json call = json::parse(line);
    if (call[0] == "GetThresholdStatus")
      polls += call.size() == 2 ? call[1]["times"].get<long>() : 1;
  }
  EXPECT_GT(polls, 1);
  EXPECT_LT(polls, 1000) << "the waiting play spins";
}

struct LengthCase {
  const char* name;
  std::vector<std::string> args; // "@WAV" stands for the WAV file's path
  double seconds;
};

// The speaker player queues the track and then two quarter rests at the tune's tempo; a piece
// of length L at tempo T lasts 240 / (T x L) seconds.
TEST(Speaker, SoundsForTheLengthOfTheQueue) {
  const LengthCase cases[] = {
      {"render: 4 quarters at 120, 2 rests",
       {"render", "--text", "T120 L4 cdef", "-o", "@WAV"},
       3.0},
      {"play, loop until Done: 4 eighths at 240, 2 rests",
       {"play", "--text", "T240 L8 cdef", "--out", "@WAV"},
       1.0},
      {"play with Wait: 2 halves at 240, 2 rests",
       {"play", "--text", "T240 L2 ce", "--wait", "--out", "@WAV"},
       1.5},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      if (arg == "@WAV") arg = box.file("out.wav").string();
    args.insert(args.end(), {"--device", "speaker", "--json"});
    RunResult run = box.run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    json outcome = json::parse(run.out);
    expect_outcome_shape(outcome);
    EXPECT_EQ(outcome["error"], 0);
    Sound sound = measure(box.file("out.wav"));
    EXPECT_NEAR(sound.seconds, c.seconds, 0.01);
    EXPECT_TRUE(sound.audible);
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

struct DeviceCase {
  const char* name;
  std::vector<std::string> options;
  bool on_speaker; // else the sequencer
};

// The trace of the sound driver shows which device played: the sequencer makes no driver call.
TEST(Devices, ChosenByTheControl) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "no SoundFont";
  const DeviceCase cases[] = {
      {"default with a SoundFont: the sequencer", {}, false},
      {"sequencer asked for", {"--device", "sequencer"}, false},
      {"speaker asked for", {"--device", "speaker"}, true},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::vector<std::string> args{"render",
                                  "--text",
                                  "T240 L8 cdef",
                                  "-o",
                                  box.file("out.wav").string(),
                                  "--trace-sound",
                                  box.file("trace").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult run = box.run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_bytes(box.file("trace")).empty(), !c.on_speaker);
    Sound sound = measure(box.file("out.wav"));
    EXPECT_TRUE(sound.audible);
    // Four eighths at 240 last 0.5 s; the speaker adds its two rests, the sequencer the
    // SoundFont's release.
    EXPECT_GE(sound.seconds, 0.5);
    EXPECT_LE(sound.seconds, c.on_speaker ? 1.01 : 3.0);
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

TEST(Devices, PlayErrorsAreTheControls) {
  Sandbox box;
  RunResult run = box.run({"play", "--text", "cdef|", "--device", "speaker", "--json", "--out",
                           box.file("out.wav").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(json::parse(run.out)["error"], 20003);
  EXPECT_NE(
      run.err.find("melodi: error: <text>: A tune track(s) contained zero notes [20003]: track 2"),
      std::string::npos);
  EXPECT_FALSE(fs::exists(box.file("out.wav")));
  EXPECT_TRUE(box.tmp_is_empty());
}

// The user's private folder holds the sequencer's temporary file and the audio device's lock: a
// name planted in its place is an error that names it for those, and nothing is played or
// written; the speaker into a file needs no private folder and renders all the same.
TEST(Devices, APlantedPrivateFolderIsAnErrorNamingIt) {
  Sandbox box;
  const fs::path planted = box.runtime() / "melodi";
  std::ofstream(planted).put('x');
  const struct {
    const char* device;
    bool into_a_file;
    bool refused;
  } cases[] = {{"speaker", false, true}, {"sequencer", true, true}, {"speaker", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << (c.into_a_file ? " into a file" : ""));
    std::vector<std::string> args{"play",      "-q",       "--wait", "--text",
                                  "T240 L8 c", "--device", c.device};
    if (c.into_a_file) args.insert(args.end(), {"--out", box.file("out.wav").string()});
    RunResult run = box.run(args);
    EXPECT_EQ(run.status, c.refused ? 1 : 0) << run.err;
    EXPECT_EQ(run.err.find("melodi: error: <text>: " + planted.string() +
                           ": not a private folder of this user (not a folder)\n") !=
                  std::string::npos,
              c.refused)
        << run.err;
    EXPECT_EQ(fs::exists(box.file("out.wav")), c.into_a_file && !c.refused);
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

struct SignalCase {
  const char* name;
  const char* device;
  int signal;
  bool wait;
};

// Waits until the sound of a play flows into its file in box, or the play has ended.
void wait_for_sound(const Running& running, const Sandbox& box) {
  while (!sound_flows(running.pid(), box.file("")) && !has_ended(running.pid()))
    std::this_thread::yield();
}

// A play is stopped while it sounds: it ends with 128 + the signal, leaves no temporary file and
// no WAV file.
TEST(Signals, StopThePlayAndLeaveNothing) {
  const SignalCase cases[] = {
      {"speaker, SIGTERM", "speaker", SIGTERM, false},
      {"speaker with Wait, SIGINT", "speaker", SIGINT, true},
      {"sequencer, SIGINT", "sequencer", SIGINT, false},
      {"sequencer with Wait, SIGTERM", "sequencer", SIGTERM, true},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.device) == "sequencer" && !fs::exists(kSoundFont)) continue;
    Sandbox box;
    std::vector<std::string> args{"play",
                                  "--text",
                                  "T60 L1 cdefgab",
                                  "--device",
                                  c.device,
                                  "--out",
                                  box.file("out.wav").string()};
    if (c.wait) args.push_back("--wait");
    Running running(args, "", box.env());
    wait_for_sound(running, box);
    kill(running.pid(), c.signal);
    RunResult run = running.finish();
    EXPECT_EQ(run.status, 128 + c.signal) << run.err;
    EXPECT_FALSE(fs::exists(box.file("out.wav")));
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

// Whether the process is in an open that truncates a file for writing (as fopen "wb" does),
// from the system call it is in: its number, then its arguments (directory, path, flags) in
// hexadecimal.
bool opening_for_writing(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  unsigned long directory = 0, path = 0, flags = 0;
  in >> number >> std::hex >> directory >> path >> flags;
  return in && number == SYS_openat && (flags & (O_ACCMODE | O_TRUNC)) == (O_WRONLY | O_TRUNC);
}

// A stop signal that comes while the audio device is being probed, before the play has begun,
// ends the run as one during the play does. SDL's disk driver opens a FIFO that nobody reads,
// so the probe waits in that open until the signal comes.
TEST(Signals, StopBeforeThePlayBegins) {
  const SignalCase cases[] = {
      {"speaker, SIGINT", "speaker", SIGINT, false},
      {"sequencer with Wait, SIGTERM", "sequencer", SIGTERM, true},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.device) == "sequencer" && !fs::exists(kSoundFont)) continue;
    Sandbox box;
    const fs::path device = box.file("device");
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    Environment env = box.env();
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + device.string());
    std::vector<std::string> args{"play", "--text", "T240 L8 c", "--device", c.device};
    if (c.wait) args.push_back("--wait");
    Running running(args, "", env);
    if (!std::ifstream("/proc/" + std::to_string(running.pid()) + "/syscall")) {
      kill(running.pid(), SIGKILL);
      running.finish();
      GTEST_SKIP() << "the system does not show a process's system call";
    }
    while (!opening_for_writing(running.pid()) && !has_ended(running.pid()))
      std::this_thread::yield();
    kill(running.pid(), c.signal);
    RunResult run = running.finish();
    EXPECT_EQ(run.status, 128 + c.signal) << run.err;
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

// Ctrl-Z pauses the play: the program stops, and continued it plays the rest of the tune. What
// a waiting play wrote into its file is then what a render writes, sample for sample: nothing
// lost, nothing twice. Ctrl-C during the pause still ends the play, leaving nothing, once the
// program is continued.
TEST(Signals, CtrlZPausesAndContinuingResumes) {
  const SignalCase cases[] = {
      {"speaker with Wait", "speaker", 0, true},
      {"speaker, then SIGINT", "speaker", SIGINT, false},
      {"sequencer with Wait", "sequencer", 0, true},
      {"sequencer, then SIGTERM", "sequencer", SIGTERM, false},
  };
  constexpr const char* kLongTune = "T240 L4 cdefgab";
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.device) == "sequencer" && !fs::exists(kSoundFont)) continue;
    Sandbox box;
    std::vector<std::string> args{"play",     "-q",     "--text", kLongTune,
                                  "--device", c.device, "--out",  box.file("out.wav").string()};
    if (c.wait) args.push_back("--wait");
    Running running(args, "", box.env());
    wait_for_sound(running, box);
    kill(running.pid(), SIGTSTP);
    int status = 0;
    ASSERT_EQ(waitpid(running.pid(), &status, WUNTRACED), running.pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    if (c.signal != 0) kill(running.pid(), c.signal);
    kill(running.pid(), SIGCONT);
    RunResult run = running.finish();
    EXPECT_TRUE(box.tmp_is_empty());
    if (c.signal != 0) {
      EXPECT_EQ(run.status, 128 + c.signal) << run.err;
      EXPECT_FALSE(fs::exists(box.file("out.wav")));
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    RunResult render = box.run({"render", "-q", "--text", kLongTune, "--device", c.device, "-o",
                                box.file("render.wav").string()});
    ASSERT_EQ(render.status, 0) << render.err;
    const Sound played = measure(box.file("out.wav"));
    EXPECT_GE(played.seconds, 1.75); // seven quarters at 240
    EXPECT_EQ(played.samples, measure(box.file("render.wav")).samples);
  }
}

TEST(About, ClosesWithEnterEscapeOrTheEndOfInput) {
  for (const char* input : {"\n", "\x1b", ""}) {
    SCOPED_TRACE(testing::PrintToString(input));
    RunResult run = run_melodi({"about"}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("About MELODI$.VBX"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[ OK ]"), std::string::npos);
  }
}

struct HelpCase {
  std::vector<std::string> topic;
  const char* title;
};

void expect_topic(const RunResult& run, const std::string& title) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, title.size() * 2 + 2),
            title + "\n" + std::string(title.size(), '=') + "\n");
  EXPECT_GT(run.out.size(), title.size() * 2 + 4);
}

TEST(Help, ShowsTheTopicOfEachName) {
  const HelpCase cases[] = {
      {{}, "Melodi control and the (About) property"},
      {{"(About)"}, "Melodi control and the (About) property"},
      {{"Text"}, "Text property"},
      {{"DeviceType"}, "DeviceType property"},
      {{"FileName"}, "FileName property"},
      {{"wait"}, "Wait property"},
      {{"Done"}, "Done event"},
      {{"1100"}, "The notation"},
      {{"notation"}, "The notation"},
      {{"NOTATION"}, "The notation"},
      {{"the notation"}, "The notation"},
      {{"Notes and rests"}, "Notes and rests"},
      {{"measures"}, "Measures and bar lines"},
      {{"mode"}, "Mode property"},
      {{"1003"}, "Command property"},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.topic));
    std::vector<std::string> args{"help"};
    args.insert(args.end(), c.topic.begin(), c.topic.end());
    expect_topic(run_melodi(args), c.title);
  }
}

// Every topic of the help file shipped beside the program, by its number and by its name.
TEST(Help, EveryTopicOfTheFileByNumberAndName) {
  std::ifstream file(fs::path(MELODI_BIN).parent_path() / "melodi$.hlp");
  int topics = 0;
  for (std::string line; std::getline(file, line);) {
    if (!line.starts_with("@topic ")) continue;
    const std::size_t space = line.find(' ', 7);
    const std::string number = line.substr(7, space - 7);
    const std::string title = line.substr(space + 1);
    SCOPED_TRACE(title);
    expect_topic(run_melodi({"help", number}), title);
    expect_topic(run_melodi({"help", title}), title);
    ++topics;
  }
  EXPECT_GE(topics, 18);
}

// A topic that is none is a usage error that shows what there is to ask for.
TEST(Help, AnUnknownTopicListsTheTopics) {
  for (const char* topic : {"Tempo", "1012", "99999999999", "property"}) {
    SCOPED_TRACE(topic);
    RunResult run = run_melodi({"help", topic});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(std::string("melodi: error: no help topic '") + topic + "'", 0), 0u)
        << run.err;
    for (const char* listed : {"notation      1100  The notation\n", "Mode          1008",
                               "(About)", "Tracks        1104"})
      EXPECT_NE(run.err.find(listed), std::string::npos) << listed;
  }
}

} // namespace
} // namespace melodi::test
