// The devices and outputs of "melodi play" and "melodi render", run as a user runs them: the
// device asked for and the SoundFont, the sound file's format, rate, channels and gain, the
// speaker's lock, the synthesizer's threads and the progress line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/cli/sandbox.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* kTune =
    "TS2/4 T240 L8 cdef"; // half a second; the speaker adds two quarter rests

struct FailureCase {
  const char* name;
  std::vector<std::string> options;
  Environment env;
  std::string says;
};

// A device asked for that cannot play is an error that says why, and nothing plays: never the
// other device in its place. The SoundFont is --soundfont, else $MELODI_SOUNDFONT.
TEST(Devices, ANamedDeviceThatCannotPlayIsAnError) {
  Sandbox box;
  const std::string text_file =
      box.write_file("notes.sf2", std::string("RIFF\x04\0\0\0WAVEfmt ", 16)).string();
  const fs::path library = box.file("lib");
  fs::create_directory(library);
  std::ofstream(library / "libfluidsynth.so.3") << "not a library";
  const FailureCase cases[] = {
      {"a SoundFont that is not there",
       {"--soundfont", "/nonexistent.sf2"},
       {},
       "the SoundFont /nonexistent.sf2: No such file or directory"},
      {"a file that is not a SoundFont",
       {"--soundfont", text_file},
       {},
       "the SoundFont " + text_file + ": not a SoundFont"},
      {"a folder", {"--soundfont", box.file("lib").string()}, {}, "lib: Is a directory"},
      {"the SoundFont of the environment",
       {},
       {"MELODI_SOUNDFONT=/nonexistent/env.sf2"},
       "the SoundFont /nonexistent/env.sf2: No such file"},
      {"--soundfont before the environment",
       {"--soundfont", "/nonexistent/option.sf2"},
       {"MELODI_SOUNDFONT=" + std::string(kSoundFont)},
       "the SoundFont /nonexistent/option.sf2: No such file"},
      {"a synthesizer that will not load",
       {"--soundfont", kSoundFont},
       {"LD_LIBRARY_PATH=" + library.string()},
       (library / "libfluidsynth.so.3").string() + ": "},
  };
  for (const FailureCase& c : cases) {
    for (const char* command : {"render", "play"}) {
      SCOPED_TRACE(std::string(command) + ": " + c.name);
      std::vector<std::string> args{
          command, "--device", "sequencer", "--text", kTune, "-o", box.file("out.wav").string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const RunResult run = box.run(args, "", c.env);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.rfind("melodi: error: <text>: the ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(box.file("out.wav")));
      EXPECT_TRUE(box.tmp_is_empty());
    }
  }
}

// The environment's SoundFont is the one played when no --soundfont names another; one that
// cannot be read is an error naming it, also for the control's own choice without --device:
// only the system's want of a SoundFont lets the speaker play in its place.
TEST(Devices, TheSoundFontOfTheEnvironmentPlays) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "no SoundFont";
  Sandbox box;
  const fs::path out = box.file("out.wav");
  RunResult run =
      box.run({"render", "-q", "--device", "sequencer", "--text", kTune, "-o", out.string()}, "",
              {"MELODI_SOUNDFONT=" + std::string(kSoundFont)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(measure(out).channels, 2) << "the sequencer played";
  fs::remove(out);
  for (const char* command : {"render", "play"}) {
    SCOPED_TRACE(command);
    run = box.run({command, "-q", "--text", kTune, "-o", out.string()}, "",
                  {"MELODI_SOUNDFONT=/nonexistent.sf2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "melodi: error: <text>: the SoundFont /nonexistent.sf2: No such file or "
                       "directory: set MELODI_SOUNDFONT to a SoundFont that can be read, or "
                       "unset it\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

struct FormatCase {
  const char* name;
  std::vector<std::string> options; // "@" stands for a path in the sandbox, "-" for stdout
  int format;
};

// The format follows the file's extension, or --format; standard output is WAV unless
// --format names another.
TEST(Render, TheFormatFollowsTheExtension) {
  const FormatCase cases[] = {
      {"wav", {"-o", "@out.wav"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"flac", {"-o", "@out.FLAC"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"ogg", {"-o", "@out.ogg"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"no extension", {"-o", "@out"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"--format over the extension",
       {"-o", "@out.mp3", "--format", "flac"},
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"standard output", {"-o", "-"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"standard output in Ogg", {"-o", "-", "--format", "OGG"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::vector<std::string> args{"render", "-q", "--device", "speaker", "--text", kTune};
    fs::path file = box.file("stdout");
    for (const std::string& option : c.options) {
      if (option.starts_with('@')) file = box.file(option.substr(1));
      args.push_back(option.starts_with('@') ? file.string() : option);
    }
    const RunResult run = box.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    if (file == box.file("stdout"))
      box.write_file("stdout", run.out);
    else
      EXPECT_EQ(run.out, "");
    const Sound sound = measure(file);
    EXPECT_EQ(sound.format, c.format);
    EXPECT_NEAR(sound.seconds, 1.0, 0.01);
    EXPECT_TRUE(sound.audible);
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

// What cannot be played as asked is a usage error, and nothing is written.
TEST(Render, UnplayableOptionsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"render", "-o", "@out.mp3"},
      {"render", "-o", "@out.wav", "--format", "mp3"},
      {"render", "-o", "@out.wav", "--rate", "4000"},
      {"render", "-o", "@out.wav", "--rate", "200000"},
      {"render", "-o", "@out.wav", "--gain", "-1"},
      {"play", "--format", "wav"},
      {"play", "--out", "@out.aiff"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Sandbox box;
    for (std::string& arg : args)
      if (arg.starts_with('@')) arg = box.file(arg.substr(1)).string();
    args.insert(args.end(), {"--text", kTune});
    const RunResult run = box.run(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("melodi: error: ", 0), 0u) << run.err;
    EXPECT_EQ(box.entries(), (std::vector<std::string>{"run", "tmp"}));
  }
}

// The speaker sounds in mono at the rate asked for; the sequencer in stereo as FluidSynth makes
// it, its two channels apart.
TEST(Render, RateAndChannelsOfEachDevice) {
  const struct Row {
    const char* device;
    const char* rate;
    int channels;
  } rows[] = {{"speaker", "22050", 1}, {"speaker", "96000", 1}, {"sequencer", "44100", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.device) + " at " + row.rate);
    if (std::string(row.device) == "sequencer" && !fs::exists(kSoundFont)) continue;
    Sandbox box;
    const fs::path out = box.file("out.wav");
    const RunResult run = box.run({"render", "-q", "--device", row.device, "--rate", row.rate,
                                   "--soundfont", kSoundFont, "--text", kTune, "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound sound = measure(out);
    EXPECT_EQ(sound.rate, std::stoi(row.rate));
    EXPECT_EQ(sound.channels, row.channels);
    EXPECT_GE(sound.seconds, 0.5);
    if (row.channels == 1) continue;
    float apart = 0;
    for (size_t i = 0; i + 1 < sound.samples.size(); i += 2)
      apart = std::max(apart, std::abs(sound.samples[i] - sound.samples[i + 1]));
    EXPECT_GT(apart, 1e-3f) << "the left channel is the right one";
  }
}

// --gain is a factor on every sample either device makes; without it the samples are as they
// were.
TEST(Render, GainScalesEverySample) {
  for (const char* device : {"speaker", "sequencer"}) {
    SCOPED_TRACE(device);
    if (std::string(device) == "sequencer" && !fs::exists(kSoundFont)) continue;
    Sandbox box;
    auto render = [&](const std::vector<std::string>& gain) {
      std::vector<std::string> args{
          "render",   "-q",     "--device", device, "--soundfont",
          kSoundFont, "--text", kTune,      "-o",   box.file("out.wav").string()};
      args.insert(args.end(), gain.begin(), gain.end());
      EXPECT_EQ(box.run(args).status, 0);
      return measure(box.file("out.wav")).samples;
    };
    const std::vector<float> plain = render({});
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(render({"--gain", "1"}), plain);
    const std::vector<float> half = render({"--gain", "0.5"});
    ASSERT_EQ(half.size(), plain.size());
    float error = 0, peak = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      error = std::max(error, std::abs(half[i] - plain[i] / 2));
      peak = std::max(peak, std::abs(half[i]));
    }
    EXPECT_LE(error, 1.0f / 32768) << "one step of 16 bits";
    EXPECT_GT(peak, 0.01f);
    const std::vector<float> silent = render({"--gain", "0"});
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float s) { return s == 0; }));
  }
}

// Only the audio device is one user's at a time: while a play holds it, renders into files and
// plays into files all play at once, and another play on the device is refused.
TEST(Speaker, OnlyTheAudioDeviceIsOneUsersAtATime) {
  Sandbox box;
  const Environment quiet_device{"SDL_AUDIODRIVER=dummy"};
  Running holder({"play", "-q", "--device", "speaker", "--wait", "--text", "T60 L1 cdefgab"}, "",
                 box.env(quiet_device));
  while (!fs::exists(box.runtime() / "melodi" / "speaker.lock") && !has_ended(holder.pid()))
    std::this_thread::yield();
  ASSERT_FALSE(has_ended(holder.pid()));
  std::vector<std::unique_ptr<Running>> files;
  for (int n = 0; n < 4; ++n) {
    const std::string out = box.file("p" + std::to_string(n) + ".wav").string();
    std::vector<std::string> args{"render", "-q",  "--device", "speaker",
                                  "--text", kTune, "-o",       out};
    if (n == 3) args = {"play", "-q", "--device", "speaker", "--text", kTune, "-o", out};
    files.push_back(std::make_unique<Running>(args, "", box.env()));
  }
  for (size_t n = 0; n < files.size(); ++n) {
    SCOPED_TRACE(n);
    const RunResult run = files[n]->finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(measure(box.file("p" + std::to_string(n) + ".wav")).seconds, 1.0, 0.01);
  }
  const RunResult refused =
      box.run({"play", "-q", "--device", "speaker", "--text", kTune}, "", quiet_device);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("[20002]"), std::string::npos) << refused.err;
  kill(holder.pid(), SIGTERM);
  EXPECT_EQ(holder.finish().status, 128 + SIGTERM);
}

// The synthesizer's OpenMP threads are told to sleep between blocks (libgomp shows what it was
// told with OMP_DISPLAY_ENV), unless the user says otherwise.
TEST(Sequencer, ItsThreadsSleepUnlessTheUserSaysOtherwise) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "no SoundFont";
  if (std::getenv("OMP_WAIT_POLICY") != nullptr) GTEST_SKIP() << "OMP_WAIT_POLICY is set here";
  Sandbox box;
  const std::vector<std::string> args{"render",   "-q",     "--device", "sequencer", "--soundfont",
                                      kSoundFont, "--text", kTune,      "-o",        "-"};
  const RunResult told = box.run(args, "", {"OMP_DISPLAY_ENV=verbose"});
  ASSERT_EQ(told.status, 0) << told.err;
  if (told.err.find("OPENMP DISPLAY ENVIRONMENT") == std::string::npos)
    GTEST_SKIP() << "the synthesizer uses no OpenMP";
  EXPECT_NE(told.err.find("GOMP_SPINCOUNT = '0'"), std::string::npos) << told.err;
  const RunResult own = box.run(args, "", {"OMP_DISPLAY_ENV=verbose", "OMP_WAIT_POLICY=active"});
  EXPECT_NE(own.err.find("OMP_WAIT_POLICY = 'ACTIVE'"), std::string::npos) << own.err;
}

// A pseudo-terminal whose controller the test reads: everything written to its terminal side
// until the last writer closes it.
class Terminal {
public:
  Terminal() : controller_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    path_ = ptsname(controller_);
    reader_ = std::thread([this] {
      char buffer[256];
      for (ssize_t n; (n = read(controller_, buffer, sizeof buffer)) > 0;)
        text_.append(buffer, static_cast<size_t>(n));
    });
  }
  ~Terminal() {
    if (reader_.joinable()) reader_.join();
    close(controller_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& path() const { return path_; }
  // What was written, once the run that wrote it has ended.
  const std::string& text() {
    reader_.join();
    return text_;
  }

private:
  int controller_;
  std::string path_;
  std::thread reader_;
  std::string text_;
};

struct ProgressCase {
  const char* name;
  const char* device;
  const char* term;
  const char* total;
  bool escapes;
};

// A play without Wait shows on a terminal the time played and the tune's length, the one the
// device plays: the speaker adds its two rests. A dumb terminal gets plain text.
TEST(Progress, ShowsThePlayedAndTheTotalTime) {
  const ProgressCase cases[] = {
      {"speaker", "speaker", "xterm", "/ 0:01.0", true},
      {"speaker on a dumb terminal", "speaker", "dumb", "/ 0:01.0", false},
      {"sequencer on a dumb terminal", "sequencer", "dumb", "/ 0:00.5", false},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.device) == "sequencer" && !fs::exists(kSoundFont)) continue;
    Sandbox box;
    Terminal terminal;
    Running running({"play", "--device", c.device, "--soundfont", kSoundFont, "--text",
                     "TS4/4 T240 L8 cdef", "-o", box.file("out.wav").string()},
                    "", box.env({"TERM=" + std::string(c.term)}), terminal.path());
    EXPECT_EQ(running.finish().status, 0);
    const std::string shown = terminal.text();
    EXPECT_NE(shown.find("playing 0:00."), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.total), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b') != std::string::npos, c.escapes) << shown;
  }
  Sandbox box;
  const RunResult off_terminal = box.run({"play", "--device", "speaker", "--text",
                                          "TS4/4 T240 L8 cdef", "-o", box.file("o.wav").string()});
  EXPECT_EQ(off_terminal.status, 0);
  EXPECT_EQ(off_terminal.err, "") << "no progress off a terminal";
}

} // namespace
} // namespace melodi::test
