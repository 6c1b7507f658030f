// Runs melodi again and again with one allocation made to fail, the first in the first run, the
// second in the next, and so on, until a run makes fewer allocations than the one that is to
// fail. Each run must end as the program does when memory runs out: exit 0 with the whole
// result, or exit 1 with a message, and in both cases no signal, no part of a file and no
// temporary file left behind. The failure comes from tests/tools/fail_alloc.cpp, preloaded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_melodi.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTune = "T120 TS4/4 L4 cdef|TS4/4 L4 gabc";
constexpr const char* kOutput = "OUT"; // stands for the run's output file in a case's arguments
// The user's private folder and its locks stay from one run to the next, by design.
bool kept_by_design(const fs::path& runtime, const fs::path& path) {
  const fs::path folder = runtime / "melodi";
  return path == folder || path == folder / "speaker.lock" || path == folder / "temp.lock";
}
constexpr int kMaxRuns = 5000;    // far more allocations than a run of these commands makes
constexpr int kMinInjected = 100; // fewer would mean the failures never reached the program

struct Case {
  const char* name;
  std::vector<std::string> args;
  bool stdout_is_data; // standard output carries the result (-o -), so none of it may be cut
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// What one run leaves: its result, and whether its failure was injected.
struct Outcome {
  RunResult run;
  bool injected = false;
  bool has_file = false;
  std::string file;                // the output file's bytes
  std::vector<std::string> strays; // anything else left in the run's folders
};

// One run in a scratch folder of its own: TMPDIR, XDG_RUNTIME_DIR and the output folder inside
// it, with allocation fail_at failed (0: none).
Outcome run_once(const Case& c, int fail_at) {
  ScratchFolder scratch{"oom"};
  const fs::path tmp = scratch.path() / "tmp", runtime = scratch.path() / "run",
                 out = scratch.path() / "out", report = scratch.path() / "injected";
  for (const fs::path& folder : {tmp, runtime, out})
    fs::create_directory(folder);
  const fs::path file = out / "result";
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    if (arg == kOutput) arg = file.string();
  }
  Environment env{"TMPDIR=" + tmp.string(), "XDG_RUNTIME_DIR=" + runtime.string()};
  if (fail_at > 0) {
    env.insert(env.end(), {std::string("LD_PRELOAD=") + MELODI_FAIL_ALLOC_LIBRARY,
                           "MELODI_FAIL_ALLOC=" + std::to_string(fail_at),
                           "MELODI_FAIL_ALLOC_REPORT=" + report.string()});
  }
  Outcome o;
  o.run = run_melodi(args, "", env);
  o.injected = fs::exists(report);
  o.has_file = fs::exists(file);
  if (o.has_file) o.file = read_bytes(file);
  for (const fs::path& folder : {tmp, runtime, out}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path() != file && !kept_by_design(runtime, entry.path()))
        o.strays.push_back(entry.path().string());
    }
  }
  return o;
}

// What is wrong with a run whose allocation failed, against the run with none; "" for nothing.
std::string fault(const Outcome& o, const Outcome& whole, bool stdout_is_data) {
  const RunResult& run = o.run;
  if (run.status != 0 && run.status != 1)
    return "ended by a signal or with status " + std::to_string(run.status) + ": " + run.err;
  if (!o.strays.empty()) return "left " + o.strays.front() + " behind";
  if (o.has_file && o.file != whole.file) return "left its output file incomplete";
  if (run.status == 0) {
    if (o.has_file != whole.has_file) return "exited 0 without its output file";
    if (run.out != whole.run.out) return "exited 0 with other output: " + run.out;
    return "";
  }
  if (run.err.empty()) return "exited 1 without a message";
  if (stdout_is_data && !run.out.empty() && run.out != whole.run.out)
    return "wrote part of its result to standard output";
  return "";
}

class OutOfMemory : public ::testing::TestWithParam<Case> {};

TEST_P(OutOfMemory, EveryAllocationOfARunFailedInTurnEndsTheRunCleanly) {
  const Case& c = GetParam();
  const Outcome whole = run_once(c, 0);
  ASSERT_EQ(whole.run.status, 0) << whole.run.err;
  std::vector<std::string> faults;
  int fail_at = 1;
  for (; fail_at <= kMaxRuns; ++fail_at) {
    Outcome o = run_once(c, fail_at);
    if (!o.injected) {
      EXPECT_EQ(o.run.status, 0) << o.run.err;
      EXPECT_EQ(fault(o, whole, c.stdout_is_data), "") << "the run with nothing failed";
      break;
    }
    if (std::string why = fault(o, whole, c.stdout_is_data); !why.empty())
      faults.push_back("allocation " + std::to_string(fail_at) + " failed: " + why);
  }
  EXPECT_LE(fail_at, kMaxRuns) << "no run got through without a failure";
  EXPECT_GE(fail_at - 1, kMinInjected) << "too few allocations failed to test anything";
  EXPECT_EQ(faults.size(), 0u) << faults.size() << " runs went wrong; the first: "
                               << (faults.empty() ? "" : faults.front());
}

// The speaker renders on a thread of its own into a WAV file: the driver and the sink fail too.
INSTANTIATE_TEST_SUITE_P(
    Commands, OutOfMemory,
    ::testing::Values(Case{"MidiToAFile", {"midi", "--text", kTune, "-o", kOutput}, false},
                      Case{"MidiToStandardOutput", {"midi", "--text", kTune, "-o", "-"}, true},
                      Case{"Check", {"check", "--text", kTune}, false},
                      Case{"CheckJson", {"check", "--json", "--text", kTune}, false},
                      // The object names the output file: with "-o -" it goes to standard error.
                      Case{"MidiJson", {"midi", "--json", "--text", kTune, "-o", "-"}, true},
                      Case{"RenderWithTheSpeaker",
                           {"render", "--device", "speaker", "--text", kTune, "-o", kOutput},
                           false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The sequencer's libraries abort or crash where an allocation fails as they set up: under a
// limit on the address space that leaves them too little, a play ends with an error instead.
TEST(AddressSpaceLimit, ASequencerPlayEndsWithAnErrorNotASignal) {
  ScratchFolder scratch{"limit"};
  std::vector<std::string> env_text =
      environment_with({"TMPDIR=" + scratch.path().string(),
                        "XDG_RUNTIME_DIR=" + scratch.path().string(), "MELODI_SOUNDFONT="});
  std::vector<std::string> argv_text{MELODI_BIN,  "play",   "-q",     "--device",
                                     "sequencer", "--wait", "--text", "T240 c d"};
  std::vector<rlim_t> limits; // MB: every one where the libraries set up, and one where they load
  for (rlim_t megabytes = 30; megabytes <= 70; ++megabytes)
    limits.push_back(megabytes);
  limits.push_back(760);
  for (rlim_t megabytes : limits) {
    SCOPED_TRACE(testing::Message() << megabytes << " MB");
    const pid_t child = fork();
    if (child == 0) {
      const rlimit limit{megabytes << 20, megabytes << 20};
      const int null = open("/dev/null", O_RDWR);
      if (setrlimit(RLIMIT_AS, &limit) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0 ||
          dup2(null, STDERR_FILENO) < 0)
        _exit(99);
      std::vector<char*> argv = pointers(argv_text);
      std::vector<char*> envp = pointers(env_text);
      execve(MELODI_BIN, argv.data(), envp.data());
      _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    // 127: the system's loader could not map the program's libraries, and said so.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    EXPECT_TRUE(code == 0 || code == 1 || code == 127) << code;
  }
}

} // namespace
} // namespace melodi::test
