// A tunebook's worker processes: a worker that ends leaves no tune unnamed, a stop signal
// reaches every worker and the run waits for them, the messages of two tunes never mix, and
// the tunes no worker can take are done by the run itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/sandbox.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// count tunes in box's folder "tunes", each rendering for a while (4 minutes of sound, which
// takes about a second to encode as Ogg Vorbis).
std::vector<std::string> long_tunes(const Sandbox& box, int count) {
  fs::create_directory(box.file("tunes"));
  std::vector<std::string> files;
  for (int n = 0; n < count; ++n)
    files.push_back(
        box.write_file("tunes/t" + std::to_string(n) + ".mld", "T60 O3 L1 " + std::string(60, 'c'))
            .string());
  return files;
}

// The worker processes of pid: its children, once it has at least one.
std::vector<pid_t> workers_of(pid_t pid) {
  const std::string file =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  for (auto waited = 0ms; waited < 10s; waited += 10ms) {
    std::ifstream in(file);
    std::vector<pid_t> children;
    for (pid_t child; in >> child;)
      children.push_back(child);
    if (!children.empty()) return children;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

bool gone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

std::vector<std::string> render_args(const std::string& out, const std::vector<std::string>& in,
                                     const std::string& jobs = "4") {
  std::vector<std::string> args{"render", "-q", "--device", "speaker", "--format",
                                "ogg",    "-j", jobs,       "-d",      out};
  args.insert(args.end(), in.begin(), in.end());
  return args;
}

// The run of args, its first worker killed once the workers have their first tunes.
RunResult killing_the_first_worker(const std::vector<std::string>& args, const Sandbox& box) {
  Running run(args, "", box.env());
  const std::vector<pid_t> workers = workers_of(run.pid());
  if (workers.empty()) {
    ADD_FAILURE() << "no worker process was seen";
  } else {
    std::this_thread::sleep_for(100ms);
    kill(workers.front(), SIGKILL);
  }
  return run.finish();
}

// A worker killed while it renders: its tune is named as not done, every other tune is
// written, and the run fails.
TEST(Workers, TheTuneOfAKilledWorkerIsNamed) {
  if (cores() < 2) GTEST_SKIP() << "one processor: the run takes no worker process";
  Sandbox box;
  const std::vector<std::string> tunes = long_tunes(box, 8);
  const RunResult result =
      killing_the_first_worker(render_args(box.file("out").string(), tunes), box);
  EXPECT_EQ(result.status, 1) << result.err;
  int named = 0;
  for (const std::string& tune : tunes) {
    SCOPED_TRACE(tune);
    const bool told =
        result.err.find(tune + ": not done: its worker process was killed by signal 9") !=
        std::string::npos;
    named += told;
    EXPECT_NE(fs::exists(box.file("out") / fs::path(tune).filename().replace_extension(".ogg")),
              told);
  }
  EXPECT_EQ(named, 1) << result.err;
  EXPECT_TRUE(box.tmp_is_empty());
}

// The workers take the longest tunes first, whatever the order of the arguments: the first
// worker's first tune is the longest, and is the one named when that worker is killed.
TEST(Workers, TheLongestTuneIsTakenFirst) {
  if (cores() < 2) GTEST_SKIP() << "one processor: the run takes no worker process";
  Sandbox box;
  fs::create_directory(box.file("tunes"));
  const auto tune = [&](const std::string& name, std::size_t whole_notes) {
    return box.write_file("tunes/" + name + ".mld", "T60 O3 L1 " + std::string(whole_notes, 'c'))
        .string();
  };
  // Of 60, 30, 120 and 90 seconds.
  const std::vector<std::string> tunes{tune("a", 15), tune("b", 8), tune("longest", 30),
                                       tune("c", 23)};
  const RunResult result =
      killing_the_first_worker(render_args(box.file("out").string(), tunes, "2"), box);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find(tunes[2] + ": not done: its worker process was killed"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// A FIFO among the tunes is opened by the worker that plays it alone: the run, which looks at
// the other tunes to know their lengths, leaves it to its writer and its reader.
TEST(Workers, AFifoIsLeftToItsWorker) {
  Sandbox box;
  fs::create_directory(box.file("tunes"));
  const std::string file = box.write_file("tunes/a.mld", "T120 O3 cdef").string();
  const std::string fifo = box.file("tunes/b.mld").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    signal(SIGPIPE, SIG_IGN); // a reader that went away fails the write, not the test
    const std::string tune = "T120 O3 gfed";
    EXPECT_EQ(write(fd, tune.data(), tune.size()), static_cast<ssize_t>(tune.size()));
    close(fd);
  });
  const RunResult result = box.run(
      {"render", "-q", "--device", "speaker", "-j", "2", "-d", box.file("out"), file, fifo});
  // Whatever happened, the writer is let go.
  close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  writer.join();
  EXPECT_EQ(result.status, 0) << result.err;
  const Sound sound = measure(box.file("out/b.wav"));
  EXPECT_GT(sound.seconds, 1.9) << result.err;
}

// SIGINT or SIGTERM, to the run alone or to its whole process group: the run passes it on,
// ends with 128 + the signal once its workers have ended, and they write no more.
TEST(Workers, AStopSignalEndsTheWorkersFirst) {
  if (cores() < 2) GTEST_SKIP() << "one processor: the run takes no worker process";
  const struct {
    int signal;
    bool group;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.group ? " to the group" : ""));
    Sandbox box;
    const std::vector<std::string> tunes = long_tunes(box, 12);
    Running run(render_args(box.file("out").string(), tunes), "", box.env());
    const std::vector<pid_t> workers = workers_of(run.pid());
    ASSERT_FALSE(workers.empty());
    std::this_thread::sleep_for(100ms);
    kill(c.group ? -run.pid() : run.pid(), c.signal);
    const RunResult result = run.finish();
    EXPECT_EQ(result.status, 128 + c.signal) << result.err;
    for (pid_t worker : workers)
      EXPECT_TRUE(gone(worker)) << worker;
    const auto written = [&] {
      return std::distance(fs::directory_iterator(box.file("out")), fs::directory_iterator());
    };
    const auto after_the_run = written();
    EXPECT_LT(after_the_run, 12);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(written(), after_the_run);
    EXPECT_TRUE(box.tmp_is_empty());
  }
}

// Each tune's JSON line reaches standard output whole, however long, and the lines of two
// workers never mix: into a file and into a pipe.
TEST(Workers, JsonLinesAreWhole) {
  Sandbox box;
  fs::create_directory(box.file("tunes"));
  std::vector<std::string> args{"midi", "-q", "--json", "-j", "4", "-d", box.file("out")};
  std::string problems; // a long line: a problem in each of many measures
  for (int n = 0; n < 60; ++n)
    problems += "TS4/4 cde ";
  constexpr int kTunes = 200;
  for (int n = 0; n < kTunes; ++n)
    args.push_back(
        box.write_file("tunes/t" + std::to_string(n) + ".mld", n % 2 ? problems : "TS4/4 cdef")
            .string());
  for (bool through_a_pipe : {false, true}) {
    SCOPED_TRACE(through_a_pipe ? "a pipe" : "a file");
    std::string out;
    if (through_a_pipe) {
      std::string command = "'" MELODI_BIN "'";
      for (const std::string& arg : args)
        command += " '" + arg + "'";
      for (const std::string& variable : box.env())
        command = variable + " " + command;
      FILE* pipe = popen((command + " | cat").c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      char block[65536];
      for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;)
        out.append(block, n);
      pclose(pipe);
    } else {
      out = box.run(args).out;
    }
    std::istringstream lines(out);
    int parsed = 0;
    for (std::string line; std::getline(lines, line); ++parsed)
      EXPECT_TRUE(nlohmann::json::accept(line)) << line.substr(0, 200);
    EXPECT_EQ(parsed, kTunes);
  }
}

// Whether pid has a descriptor open on file.
bool holds(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (fs::read_symlink(entry.path(), error) == file) return true;
  return false;
}

// A worker of quick tunes holds the next one too; killed on a tune that waits (a pipe nothing
// writes, for up to a second), that tune is named and the one it had not begun is done by the
// other worker: every other file is written.
TEST(Workers, TheTuneAKilledWorkerHadNotBegunIsDoneByAnother) {
  if (cores() < 2) GTEST_SKIP() << "one processor: the run takes no worker process";
  Sandbox box;
  fs::create_directory(box.file("tunes"));
  const fs::path fifo = box.file("tunes/wait.mld");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> args{"midi", "-q", "-j", "2", "-d", box.file("out")};
  constexpr int kTunes = 60;
  for (int n = 0; n < kTunes; ++n) {
    if (n == kTunes / 2) args.push_back(fifo.string());
    args.push_back(box.write_file("tunes/t" + std::to_string(n) + ".mld", "TS4/4 cdef").string());
  }
  Running run(args, "", box.env());
  bool killed = false;
  for (auto waited = 0ms; !killed && waited < 900ms; waited += 2ms) {
    for (pid_t worker : workers_of(run.pid()))
      if (!killed && holds(worker, fifo)) killed = kill(worker, SIGKILL) == 0;
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(killed);
  const RunResult result = run.finish();
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("wait.mld: not done: its worker process was killed by signal 9"),
            std::string::npos)
      << result.err;
  for (int n = 0; n < kTunes; ++n)
    EXPECT_TRUE(fs::exists(box.file("out/t" + std::to_string(n) + ".mid"))) << n;
}

// Where no worker process can be started (here a limit of one process for the user), the run
// does every tune itself and says so.
TEST(Workers, WithoutWorkersTheRunDoesTheTunesItself) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser, to run as another user";
  constexpr uid_t kNobody = 65534;
  Sandbox box;
  fs::create_directory(box.file("tunes"));
  std::vector<std::string> argv{MELODI_BIN, "midi", "-q", "-j", "4", "-d", box.file("out")};
  for (int n = 0; n < 6; ++n)
    argv.push_back(box.write_file("tunes/t" + std::to_string(n) + ".mld", "TS4/4 cdef").string());
  fs::permissions(box.file(""), fs::perms::all);
  fs::permissions(box.file("tunes"), fs::perms::all);
  const std::string err = box.file("stderr").string();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(fd, STDERR_FILENO);
    rlimit one{1, 1};
    // LeakSanitizer's check at exit starts a thread, which the limit refuses.
    const std::string asan = std::string(getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "");
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || setrlimit(RLIMIT_NPROC, &one) != 0)
      _exit(99);
    std::vector<char*> pointers_to = pointers(argv);
    execv(MELODI_BIN, pointers_to.data());
    _exit(98);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << read_bytes(err);
  for (int n = 0; n < 6; ++n)
    EXPECT_TRUE(fs::exists(box.file("out/t" + std::to_string(n) + ".mid"))) << n;
  EXPECT_NE(read_bytes(err).find("no worker process could be started"), std::string::npos)
      << read_bytes(err);
}

// -j alone takes every processor the run may use; a number after it is its value.
TEST(Workers, JobsWithoutANumber) {
  Sandbox box;
  const std::string a = box.write_file("a.mld", "TS4/4 cdef").string();
  const std::string b = box.write_file("8", "TS4/4 gfed").string();
  const struct {
    std::vector<std::string> args; // OUT stands for the case's output folder
    std::vector<std::string> made;
  } cases[] = {
      {{"midi", "-q", "-j", "-d", "OUT", a, b}, {"8.mid", "a.mid"}},
      {{"midi", "-q", "--jobs", "-d", "OUT", a}, {"a.mid"}},
      {{"midi", "-q", "-d", "OUT", a, "-j", "8"}, {"a.mid"}},
      {{"midi", "-q", "-d", "OUT", a, "--jobs", "2", b}, {"8.mid", "a.mid"}},
  };
  int folder = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const fs::path out = box.file("out" + std::to_string(++folder));
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("OUT"), out.string());
    const RunResult run = box.run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(out))
      made.push_back(entry.path().filename());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, c.made);
  }
}

} // namespace
} // namespace melodi::test
