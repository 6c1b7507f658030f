// Many tunes in one run: every output is what a run of that tune alone writes, outputs go
// beside their tunes or into a folder, and a tune that fails stops nothing but itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/sandbox.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

// Our own tunes (the fuzz seeds), as NAME.mld files in folder, and the tunes of the corpus of
// real music beside the repository when it is there; the paths, sorted.
std::vector<fs::path> tunebook(const Sandbox& box, const std::string& folder) {
  std::vector<fs::path> files;
  fs::create_directory(box.file(folder));
  for (const char* seeds :
       {MELODI_SOURCE_DIR "/fuzz/corpus/midi", MELODI_SOURCE_DIR "/fuzz/corpus/decode"}) {
    for (const auto& seed : fs::directory_iterator(seeds)) {
      const std::string bytes = read_bytes(seed.path());
      if (bytes.find('\0') != std::string::npos) continue; // not a text: refused as a tune
      files.push_back(
          box.write_file(folder + "/" + seed.path().filename().string() + ".mld", bytes));
    }
  }
  const fs::path corpus = MELODI_SOURCE_DIR "/../shared/corpus/melodi";
  if (fs::is_directory(corpus)) {
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
      if (entry.path().extension() == ".mld") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Tunebook, EveryFileIsWhatItsOwnRunWrites) {
  Sandbox box;
  const std::vector<fs::path> tunes = tunebook(box, "tunes");
  std::vector<std::string> args{"midi", "-q", "-d", box.file("out").string()};
  for (const fs::path& tune : tunes)
    args.push_back(tune.string());
  const RunResult all = box.run(args);
  EXPECT_EQ(box.entries(), (std::vector<std::string>{"out", "run", "tmp", "tunes"}));
  int failed = 0;
  for (const fs::path& tune : tunes) {
    SCOPED_TRACE(tune.string());
    const RunResult alone = box.run({"midi", "-q", tune.string(), "-o", "-"});
    const fs::path made = box.file("out") / tune.filename().replace_extension(".mid");
    // Some of our own tunes hold a track without notes, which the control refuses.
    failed += alone.status != 0;
    EXPECT_EQ(fs::exists(made), alone.status == 0);
    if (alone.status == 0) {
      EXPECT_TRUE(read_bytes(made) == alone.out);
    }
  }
  EXPECT_EQ(all.status, failed > 0 ? 1 : 0);
  // Worker processes write the same files.
  args[3] = box.file("out-j").string();
  args.insert(args.begin() + 1, {"-j", "4"});
  EXPECT_EQ(box.run(args).status, all.status);
  for (const auto& made : fs::directory_iterator(box.file("out")))
    EXPECT_TRUE(read_bytes(made.path()) == read_bytes(box.file("out-j") / made.path().filename()));
  EXPECT_LT(failed, static_cast<int>(tunes.size()) / 2);
  EXPECT_TRUE(box.tmp_is_empty());
}

// A tune that cannot be read, or that the control refuses, is reported with its name; the
// others are written and the run ends with 1.
TEST(Tunebook, AFailureStopsOnlyItsTune) {
  Sandbox box;
  const fs::path good = box.write_file("good.mld", "TS4/4 cdef");
  const fs::path empty = box.write_file("empty.mld", "TS4/4 cdef|");
  const fs::path other = box.write_file("other.mld", "TS2/4 gg");
  const fs::path missing = box.file("missing.mld");
  for (const char* command : {"midi", "render", "check"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args{command,          "-q",           good.string(),
                                  missing.string(), empty.string(), other.string()};
    if (std::string_view(command) == "render") args.insert(args.end(), {"--device", "speaker"});
    const RunResult run = box.run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.mld: No such file"), std::string::npos) << run.err;
    if (std::string_view(command) == "check") continue;
    const std::string extension = std::string_view(command) == "midi" ? ".mid" : ".wav";
    EXPECT_TRUE(fs::exists(box.file("good" + extension)));
    EXPECT_TRUE(fs::exists(box.file("other" + extension)));
    EXPECT_FALSE(fs::exists(box.file("empty" + extension)));
  }
  EXPECT_TRUE(box.tmp_is_empty());
}

TEST(Tunebook, OutputsAreNamedOrRefused) {
  Sandbox box;
  fs::create_directory(box.file("book"));
  const fs::path tune = box.write_file("book/reel.mld", "TS4/4 cdef");
  const fs::path bare = box.write_file("book/jig", "TS6/8 cdefga");
  const fs::path mid = box.write_file("book/song.mid", "TS4/4 cdef");
  fs::create_directory(box.file("other"));
  const fs::path namesake = box.write_file("other/reel.mld", "TS4/4 gfed");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* made; // in the sandbox; "" for none
  } const cases[] = {
      {"beside its tune", {"midi", tune.string()}, 0, "book/reel.mid"},
      {"a name without an extension", {"midi", bare.string()}, 0, "book/jig.mid"},
      {"into a folder made for it",
       {"midi", "-d", box.file("new").string(), tune.string()},
       0,
       "new/reel.mid"},
      {"a render beside its tune",
       {"render", "--device", "speaker", tune.string()},
       0,
       "book/reel.wav"},
      {"-o for two tunes", {"midi", "-o", "x.mid", tune.string(), bare.string()}, 2, ""},
      {"-o and -d", {"midi", "-o", "x.mid", "-d", "out", tune.string()}, 2, ""},
      {"--text without -o", {"midi", "--text", "c"}, 2, ""},
      {"an output that would be its tune", {"midi", mid.string()}, 1, ""},
      {"two tunes of one name into one folder",
       {"midi", "-d", box.file("one").string(), tune.string(), namesake.string()},
       2,
       ""},
      {"two renders of one name into one folder",
       {"render", "--device", "speaker", "-d", box.file("one").string(), tune.string(),
        namesake.string()},
       2,
       ""},
      {"one tune named twice",
       {"midi", "-d", box.file("twice").string(), tune.string(),
        (box.file("book") / "." / "reel.mld").string()},
       0,
       "twice/reel.mid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = box.run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.made != '\0') {
      EXPECT_TRUE(fs::exists(box.file(c.made)));
    }
    if (c.status != 0) {
      EXPECT_EQ(run.err.rfind("melodi: error: ", 0), 0u) << run.err;
    }
  }
  EXPECT_EQ(read_bytes(mid), "TS4/4 cdef");
  EXPECT_FALSE(fs::exists(box.file("one"))); // refused before anything was made
}

// Renders in worker processes are the renders of one process, file for file.
TEST(Tunebook, WorkersRenderWhatOneProcessRenders) {
  Sandbox box;
  std::vector<std::string> args{"render", "-q", "--device", "speaker",
                                "-j",     "3",  "-d",       box.file("out").string()};
  for (int n = 1; n <= 5; ++n)
    args.push_back(
        box.write_file("t" + std::to_string(n) + ".mld",
                       "TS4/4 T240 O3 L8 " + std::string(static_cast<std::size_t>(n), 'c'))
            .string());
  const RunResult run = box.run(args);
  ASSERT_EQ(run.status, 0) << run.err;
  for (int n = 1; n <= 5; ++n) {
    const std::string name = "t" + std::to_string(n);
    const RunResult alone = box.run(
        {"render", "-q", "--device", "speaker", box.file(name + ".mld").string(), "-o", "-"});
    EXPECT_TRUE(read_bytes(box.file("out") / (name + ".wav")) == alone.out) << name;
  }
}

// The plays of one run share their set-up (the speaker, the sequencer and its loaded SoundFont),
// yet each tune's file is what a run of that tune alone writes, on either device.
TEST(Tunebook, ARunRendersEachTuneAsItsOwnRunWould) {
  Sandbox box;
  const std::vector<std::string> tunes{"T90 O2 L8 cegO3c ML L4 ec", "T120 O3 a2 O4 a2",
                                       "TS3/4 T200 O3 L8 ms MS ab4 b-"};
  for (const char* device : {"speaker", "sequencer"}) {
    SCOPED_TRACE(device);
    const std::string out = box.file(std::string("out-") + device).string();
    std::vector<std::string> args{"render", "-q", "--device", device, "-d", out};
    for (std::size_t n = 0; n < tunes.size(); ++n)
      args.push_back(box.write_file("t" + std::to_string(n) + ".mld", tunes[n]).string());
    const RunResult run = box.run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (std::size_t n = 0; n < tunes.size(); ++n) {
      const RunResult alone =
          box.run({"render", "-q", "--device", device, "--text", tunes[n], "-o", "-"});
      ASSERT_EQ(alone.status, 0) << alone.err;
      EXPECT_TRUE(read_bytes(fs::path(out) / ("t" + std::to_string(n) + ".wav")) == alone.out)
          << tunes[n];
    }
  }
}

// With several tunes, --json prints one object a line, each naming its file: also a file that
// cannot be read, and also when worker processes convert them (each worker's output reaching
// standard output before it ends).
TEST(Tunebook, JsonIsOneObjectALine) {
  Sandbox box;
  const std::vector<std::string> files = {box.write_file("a.mld", "TS4/4 cdef").string(),
                                          box.write_file("b.mld", "TS4/4 cdxf").string(),
                                          box.write_file("c.mld", "TS4/4 L8 gfed").string(),
                                          box.file("missing.mld").string()};
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"check", "-q", "--json"}, 1},
      {{"midi", "-q", "--json", "-d", "mid"}, 1},
      {{"midi", "-q", "--json", "-j", "3", "-d", "mid"}, 1},
      {{"render", "-q", "--json", "--device", "speaker", "-j", "2", "-d", "wav"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), files.begin(), files.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult run = box.run(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::map<std::string, nlohmann::json> by_file;
    std::size_t begin = 0;
    for (std::size_t end; (end = run.out.find('\n', begin)) != std::string::npos; begin = end + 1) {
      const nlohmann::json line = nlohmann::json::parse(run.out.substr(begin, end - begin));
      by_file[line["file"]] = line;
    }
    ASSERT_EQ(by_file.size(), files.size()) << run.out;
    EXPECT_EQ(by_file[files[1]]["tracks"][0]["info_code"], 509);
    EXPECT_EQ(by_file[files[2]]["tracks"][0]["info_code"], 0);
    EXPECT_EQ(by_file[files[3]]["error"], -1);
  }
}

// Two outputs that are one file by a link (to a file there or not yet there) are refused before
// anything is written, as two of one name are.
TEST(Tunebook, OutputsThatAreOneFileByALinkAreRefused) {
  for (bool target_exists : {false, true}) {
    SCOPED_TRACE(target_exists ? "a link to a file" : "a link to a name still free");
    Sandbox box;
    const fs::path out = box.file("out");
    fs::create_directory(out);
    fs::create_symlink("b.mid", out / "a.mid");
    if (target_exists) box.write_file("out/b.mid", "old");
    const RunResult run =
        box.run({"midi", "-q", "-d", out.string(), box.write_file("a.mld", "TS4/4 cdef").string(),
                 box.write_file("b.mld", "TS4/4 gfed").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("would both be written to"), std::string::npos) << run.err;
    EXPECT_EQ(read_bytes(out / "b.mid"), target_exists ? "old" : "");
    EXPECT_EQ(fs::exists(out / "b.mid"), target_exists);
  }
}

// A FIFO among the tunes that no process writes is refused after a second, by name, instead of
// holding the run for ever; the tunes beside it are done. A run that hangs is killed after 20 s.
TEST(Tunebook, AFifoThatNothingWritesIsRefused) {
  Sandbox box;
  const fs::path fifo = box.file("fifo.mld");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string good = box.write_file("good.mld", "TS4/4 cdef").string();
  for (const char* command : {"check", "midi"}) {
    SCOPED_TRACE(command);
    Running run({command, "-q", good, fifo.string()}, "", box.env());
    for (int waited = 0; waited < 2000 && !has_ended(run.pid()); ++waited)
      usleep(10'000);
    if (!has_ended(run.pid())) kill(run.pid(), SIGKILL);
    const RunResult result = run.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("fifo.mld: a pipe that nothing writes"), std::string::npos)
        << result.err;
  }
  EXPECT_TRUE(fs::exists(box.file("good.mid")));
}

// The folder of -d is resolved once for the run, with the same refusals as each output's own
// walk: an output there that is its tune (the tune itself, a link to it, another name of it)
// is refused and the tune kept, the tunes beside it written, and -d naming a link to a folder
// writes into that folder.
TEST(Tunebook, AHeldFolderRefusesAnOutputThatIsItsTune) {
  struct Case {
    const char* name;
    const char* tune; // in the sandbox
    void (*make)(const fs::path& tune, const fs::path& out);
  } const cases[] = {
      {"the tune itself", "out/x.mid", [](const fs::path&, const fs::path&) {}},
      {"a link to the tune", "book/x.mld",
       [](const fs::path& tune, const fs::path& out) { fs::create_symlink(tune, out / "x.mid"); }},
      {"another name of the tune", "book/x.mld",
       [](const fs::path& tune, const fs::path& out) {
         fs::create_hard_link(tune, out / "x.mid");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    fs::create_directory(box.file("book"));
    fs::create_directory(box.file("out"));
    fs::create_directory_symlink("out", box.file("via"));
    const fs::path tune = box.write_file(c.tune, "TS4/4 cdef");
    c.make(tune, box.file("out"));
    const fs::path other = box.write_file("book/y.mld", "TS4/4 gfed");
    const RunResult run =
        box.run({"midi", "-q", "-d", box.file("via").string(), tune.string(), other.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is the tune itself, and writing it would destroy the tune"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_bytes(tune), "TS4/4 cdef");
    EXPECT_TRUE(fs::exists(box.file("out/y.mid")));
  }
}

} // namespace
} // namespace melodi::test
