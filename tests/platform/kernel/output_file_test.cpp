// Files written whole, for every kind of thing a name can stand for: what ends up there, what
// the old file keeps, and that nothing else is left in the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/output_file.h"
#include "platform/kernel/output_file_target.h"
#include "tests/tools/scratch.h"

namespace melodi::kernel {
namespace {

namespace fs = std::filesystem;

const std::string kContent = "MThd new content";
constexpr uid_t kNobody = 65534;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

mode_t umask_now() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Writes kContent to name and commits; the error (empty on success) is returned.
std::string write_whole(const std::string& name, std::string* warning = nullptr) {
  std::string error;
  std::unique_ptr<OutputFile> file = OutputFile::open(name, error);
  if (file == nullptr) return error;
  if (!file->write(kContent.data(), kContent.size()) || !file->commit()) return file->error();
  if (warning != nullptr) *warning = file->warning();
  return "";
}

// Runs body in a child process, as the user nobody when run_as_nobody, with RLIMIT_FSIZE at
// limit bytes when limit is not 0; the child's exit status (body's result) is returned.
int in_child(const std::function<int()>& body, bool run_as_nobody, rlim_t limit = 0) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    if (limit != 0) {
      rlimit bound{limit, limit};
      setrlimit(RLIMIT_FSIZE, &bound);
    }
    if (run_as_nobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// For a child: its standard output put on log, opened for appending; false when it cannot be.
bool stdout_appends_to(const fs::path& log) {
  const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
  return fd >= 0 && dup2(fd, STDOUT_FILENO) >= 0;
}

class OutputFileTest : public ::testing::Test {
protected:
  std::vector<std::string> entries() const { return scratch.entries(); }
  test::ScratchFolder scratch{"output"};
  const fs::path dir = scratch.path();
};

TEST_F(OutputFileTest, RegularFilesAndLinks) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make; // what lies at dir/out before the write
    const char* written;                       // where the content must be
    std::vector<std::string> after;            // the folder's entries afterwards
  };
  const Case cases[] = {
      {"a new file", [](const fs::path&) {}, "out", {"out"}},
      {"a file replaced", [](const fs::path& d) { put(d / "out", "old"); }, "out", {"out"}},
      {"a link to a file",
       [](const fs::path& d) {
         put(d / "real", "old");
         fs::create_symlink("real", d / "out");
       },
       "real",
       {"out", "real"}},
      {"a dangling link",
       [](const fs::path& d) { fs::create_symlink("real", d / "out"); },
       "real",
       {"out", "real"}},
      {"a chain of links",
       [](const fs::path& d) {
         fs::create_symlink("middle", d / "out");
         fs::create_symlink(d / "real", d / "middle");
       },
       "real",
       {"middle", "out", "real"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    c.make(dir);
    EXPECT_EQ(write_whole(dir / "out"), "");
    EXPECT_EQ(read_file(dir / c.written), kContent);
    EXPECT_EQ(entries(), c.after);
    EXPECT_EQ(fs::is_symlink(dir / "out"), std::string_view(c.written) != "out");
  }
}

TEST_F(OutputFileTest, ModesOfNewAndReplacedFiles) {
  ASSERT_EQ(write_whole(dir / "new"), "");
  EXPECT_EQ(fs::status(dir / "new").permissions(), fs::perms(0666 & ~umask_now()));
  put(dir / "old", "old");
  fs::permissions(dir / "old", fs::perms(0604));
  ASSERT_EQ(write_whole(dir / "old"), "");
  EXPECT_EQ(fs::status(dir / "old").permissions(), fs::perms(0604));
}

TEST_F(OutputFileTest, RefusalsTouchNothing) {
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"loop1", "loop1: Too many levels of symbolic links"},
      {"folder", "folder: Is a directory"},
      {"fifo", "fifo: a pipe that nothing reads"},
      {"missing/out", "missing/out: No such file or directory"},
  };
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    const std::string got = write_whole(dir / name);
    EXPECT_TRUE(got.ends_with(error)) << got;
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "folder", "loop1", "loop2"}));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(write_whole(""), ": No such file or directory");
}

// A file that already holds the content is the same file afterwards (its inode kept), with a
// new modification time; one of the same size but other bytes is replaced.
TEST_F(OutputFileTest, AFileHoldingTheContentIsKeptAndTouched) {
  const struct {
    std::string old_bytes;
    bool kept;
  } cases[] = {{kContent, true}, {std::string(kContent.size(), 'x'), false}, {"MThd", false}};
  for (const auto& c : cases) {
    const fs::path file = dir / "out.mid";
    put(file, c.old_bytes);
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), long_ago, 0), 0);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    const int held = open(file.c_str(), O_RDONLY); // keeps the old inode from being reused

    EXPECT_EQ(write_whole(file), "");
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    close(held);
    EXPECT_EQ(read_file(file), kContent);
    EXPECT_EQ(after.st_ino == before.st_ino, c.kept) << c.old_bytes;
    EXPECT_GT(after.st_mtim.tv_sec, long_ago[1].tv_sec);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.mid"});
  }
}

// A file with other hard links is written in place, so that every name keeps it; a write that
// fails leaves the old bytes under every name.
TEST_F(OutputFileTest, AFileWithOtherLinksKeepsItsInode) {
  const fs::path file = dir / "out.mid";
  put(file, "old bytes");
  fs::create_hard_link(file, dir / "link.mid");
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  EXPECT_EQ(
      in_child([&] { return write_whole(file).ends_with("File too large") ? 0 : 1; }, false, 4), 0);
  EXPECT_EQ(read_file(dir / "link.mid"), "old bytes");
  EXPECT_EQ(write_whole(file), "");
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(file), kContent);
  EXPECT_EQ(read_file(dir / "link.mid"), kContent);
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.mid", "out.mid"}));
}

// A link is followed only when this user or the superuser made it, also where it names a folder
// on the way: one that another user planted, in a sticky folder that all may write (as /tmp) or
// in a folder of that user's own, is refused, and neither its target nor anything else is
// written.
TEST_F(OutputFileTest, LinksPlantedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as two users";
  const fs::path shared = dir / "shared";
  const fs::path theirs = dir / "theirs";
  for (const auto& [folder, mode] : {std::pair{shared, 01777}, std::pair{theirs, 0755}}) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(mode));
  }
  ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  fs::create_directory(dir / "private");
  put(dir / "secret", "secret");
  fs::permissions(dir / "secret", fs::perms(0600));
  const auto link = [&](const std::string& to, const fs::path& name, uid_t owner) {
    fs::create_symlink(to, name);
    ASSERT_EQ(lchown(name.c_str(), owner, owner), 0);
  };
  link("../secret", shared / "secret.mid", kNobody);
  link("../missing", shared / "dangling.mid", kNobody);
  link("../private", shared / "folder", kNobody);
  link("../secret", theirs / "secret.mid", kNobody);
  link("../mine", shared / "mine.mid", 0);
  const struct {
    fs::path name;
    bool refused;
  } cases[] = {{shared / "secret.mid", true},
               {shared / "dangling.mid", true},
               {shared / "folder/x.mid", true},
               {theirs / "secret.mid", true},
               {shared / "mine.mid", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = write_whole(c.name);
    EXPECT_EQ(error.ends_with("a link that another user made; not followed"), c.refused) << error;
  }
  EXPECT_EQ(read_file(dir / "secret"), "secret");
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_TRUE(fs::is_empty(dir / "private"));
  EXPECT_EQ(read_file(dir / "mine"), kContent);
}

// A destination that becomes a FIFO while the content is made (swapped for one by its name) is
// replaced, never opened and waited on; the run is bounded by an alarm.
TEST_F(OutputFileTest, ADestinationSwappedForAFifoIsNotWaitedOn) {
  const fs::path file = dir / "out.mid";
  put(file, std::string(kContent.size(), 'x')); // as large as the content: its bytes are compared
  EXPECT_EQ(in_child(
                [&] {
                  alarm(5);
                  std::string error;
                  std::unique_ptr<OutputFile> output = OutputFile::open(file, error);
                  if (output == nullptr || !output->write(kContent.data(), kContent.size()))
                    return 1;
                  fs::remove(file);
                  if (mkfifo(file.c_str(), 0600) != 0) return 2;
                  return output->commit() ? 0 : 3;
                },
                false),
            0);
  EXPECT_EQ(read_file(file), kContent);
}

// A name that leads to the file a standard descriptor is on, by any spelling or link, is written
// through that descriptor (appended to a log opened for appending); the file of a standard
// input opened only for reading is refused, never replaced.
TEST_F(OutputFileTest, EveryNameOfAStandardDescriptor) {
  fs::create_symlink("/dev/stdout", dir / "link");
  const fs::path log = dir / "log";
  const std::string names[] = {"/dev//stdout",          "/dev/./stdout", "/proc/thread-self/fd/1",
                               "/proc/PID/fd/1", // the writing process's number
                               (dir / "link").string(), log.string()};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    put(log, "HEAD");
    EXPECT_EQ(in_child(
                  [&] {
                    if (!stdout_appends_to(log)) return 1;
                    std::string spelled = name;
                    if (spelled.starts_with("/proc/PID/"))
                      spelled.replace(6, 3, std::to_string(getpid()));
                    return write_whole(spelled).empty() ? 0 : 2;
                  },
                  false),
              0);
    EXPECT_EQ(read_file(log), "HEAD" + kContent);
  }
  const fs::path input = dir / "input";
  for (const std::string name : {"/dev/stdin", "/proc/self/fd/0", "/dev/./stdin", "input"}) {
    SCOPED_TRACE(name);
    put(input, "the tune");
    EXPECT_EQ(in_child(
                  [&] {
                    const int fd = open(input.c_str(), O_RDONLY);
                    if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) return 1;
                    const std::string path = name == "input" ? input.string() : name;
                    return write_whole(path).ends_with("Bad file descriptor") ? 0 : 2;
                  },
                  false),
              0);
    EXPECT_EQ(read_file(input), "the tune");
  }
}

// A file bound onto another name (a mount point of its own) cannot be renamed over: it is
// written in place.
TEST_F(OutputFileTest, ABoundFileIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may bind a file";
  put(dir / "source", "old");
  put(dir / "bound", "");
  if (mount((dir / "source").c_str(), (dir / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "this machine allows no bind mount: " << std::strerror(errno);
  const std::string error = write_whole(dir / "bound");
  EXPECT_EQ(read_file(dir / "bound"), kContent);
  umount2((dir / "bound").c_str(), MNT_DETACH);
  EXPECT_EQ(error, "");
  EXPECT_EQ(read_file(dir / "source"), kContent);
  EXPECT_EQ(entries(), (std::vector<std::string>{"bound", "source"}));
}

// A stream's staging file goes to /tmp when the folder TMPDIR names takes no file.
TEST_F(OutputFileTest, AnUnwritableTmpdirFallsBackToTheSystemsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  fs::create_directory(dir / "closed");
  fs::permissions(dir, fs::perms(0755));
  fs::permissions(dir / "closed", fs::perms(0755));
  const test::ScopedVariable tmpdir("TMPDIR", (dir / "closed").string());
  EXPECT_EQ(in_child([] { return write_whole("/dev/null").empty() ? 0 : 1; }, true), 0);
}

TEST_F(OutputFileTest, WithoutCommitTheOldFileStays) {
  put(dir / "out", "old");
  std::string error;
  {
    std::unique_ptr<OutputFile> file = OutputFile::open(dir / "out", error);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_TRUE(file->write(kContent.data(), kContent.size()));
  }
  EXPECT_EQ(read_file(dir / "out"), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

// A new file is linked in under its name; one that another writer made there meanwhile is
// replaced as an old file is.
TEST_F(OutputFileTest, AFileMadeMeanwhileIsReplaced) {
  std::string error;
  std::unique_ptr<OutputFile> file = OutputFile::open(dir / "out", error);
  ASSERT_NE(file, nullptr) << error;
  ASSERT_TRUE(file->write(kContent.data(), kContent.size()));
  put(dir / "out", "another writer's");
  EXPECT_TRUE(file->commit()) << file->error();
  EXPECT_EQ(read_file(dir / "out"), kContent);
  EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

// A write that fails (here at a file-size limit, as on a full disk) leaves the old file whole.
TEST_F(OutputFileTest, AFailedWriteKeepsTheOldBytes) {
  put(dir / "out", "old");
  EXPECT_EQ(in_child([&] { return write_whole(dir / "out").ends_with("File too large") ? 0 : 1; },
                     false, 4),
            0);
  EXPECT_EQ(read_file(dir / "out"), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

// The bytes go to a FIFO that a reader holds open.
TEST_F(OutputFileTest, WritesAFifoThatHasAReader) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write_whole(fifo), "");
  char buffer[256];
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), kContent);
  EXPECT_EQ(entries(), std::vector<std::string>{"fifo"});
}

// A name that stands for an open descriptor is written through it, at its offset: a descriptor
// opened for appending keeps what was there.
TEST_F(OutputFileTest, DescriptorNamesWriteThroughTheDescriptor) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(prefix);
    put(dir / "log", "HEAD");
    const int fd = open((dir / "log").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_whole(prefix + std::to_string(fd)), "");
    EXPECT_EQ(write(fd, "TAIL", 4), 4);
    close(fd);
    EXPECT_EQ(read_file(dir / "log"), "HEAD" + kContent + "TAIL");
    const int read_only = open((dir / "log").c_str(), O_RDONLY);
    EXPECT_TRUE(write_whole(prefix + std::to_string(read_only)).ends_with("Bad file descriptor"));
    close(read_only);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"log"});
}

// Devices are written in place and their errors reported; the nodes are made in the scratch
// folder (only the superuser may make them).
TEST_F(OutputFileTest, DevicesAreWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser may make device nodes";
  ASSERT_EQ(mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  EXPECT_TRUE(write_whole(dir / "full").ends_with("full: No space left on device"));
  EXPECT_EQ(write_whole(dir / "null"), "");
  EXPECT_TRUE(fs::is_character_file(dir / "full"));
  EXPECT_TRUE(fs::is_character_file(dir / "null"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"full", "null"}));
}

// Another user's file: in a folder both may write, it is replaced by a file of the writer's,
// with a warning, and kept whole when the write fails; in a folder only its owner may write,
// it is rewritten in place and keeps its owner.
TEST_F(OutputFileTest, AnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as two users";
  const fs::path shared = dir / "shared";
  const fs::path closed = dir / "closed";
  fs::create_directories(shared);
  fs::create_directories(closed);
  fs::permissions(dir, fs::perms(0755));
  fs::permissions(shared, fs::perms(0777));
  fs::permissions(closed, fs::perms(0755));
  for (const fs::path& file : {shared / "out", closed / "out"}) {
    put(file, "old bytes of root");
    fs::permissions(file, fs::perms(0666));
  }
  const auto writes = [](const fs::path& file, bool warns) {
    return [file, warns] {
      std::string warning;
      if (!write_whole(file, &warning).empty()) return 1;
      return warning.empty() == !warns ? 0 : 2;
    };
  };
  const auto fails = [](const fs::path& file) {
    return [file] { return write_whole(file).ends_with("File too large") ? 0 : 1; };
  };
  EXPECT_EQ(in_child(fails(shared / "out"), true, 4), 0);
  EXPECT_EQ(read_file(shared / "out"), "old bytes of root");
  EXPECT_EQ(in_child(writes(shared / "out", true), true), 0);
  EXPECT_EQ(read_file(shared / "out"), kContent);

  EXPECT_EQ(in_child(writes(closed / "out", false), true), 0);
  EXPECT_EQ(read_file(closed / "out"), kContent);
  struct stat st;
  ASSERT_EQ(stat((closed / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(fs::directory_iterator(closed)->path().filename(), "out");
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

// A held folder is the folder its name led to when it was held, under the rule for links: a
// run's outputs land there even when the name is given to another folder meanwhile (moved
// away, a link put in its place), and a folder that the rule refuses is held by nothing, so
// that each output is refused as before.
TEST_F(OutputFileTest, AHeldFolderIsTheOneItsNameLedTo) {
  fs::create_directory(dir / "real");
  fs::create_symlink("real", dir / "mine");
  {
    const HeldFolder held((dir / "mine").string());
    ASSERT_TRUE(held.ok());
    fs::rename(dir / "real", dir / "moved");
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "elsewhere");
    fs::remove(dir / "mine");
    fs::create_symlink("elsewhere", dir / "mine");
    EXPECT_EQ(write_whole((dir / "mine" / "x.mid").string()), "");
    // A name spelt otherwise is not taken as one in the held folder: it is walked to.
    EXPECT_EQ(write_whole((dir / "mine" / "." / "y.mid").string()), "");
  }
  EXPECT_EQ(read_file(dir / "moved" / "x.mid"), kContent);
  EXPECT_EQ(read_file(dir / "elsewhere" / "y.mid"), kContent);
  EXPECT_TRUE(fs::is_empty(dir / "real"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 1);
  // Once the held folder is gone, the name is walked to again.
  EXPECT_EQ(write_whole((dir / "mine" / "x.mid").string()), "");
  EXPECT_EQ(read_file(dir / "elsewhere" / "x.mid"), kContent);
}

TEST_F(OutputFileTest, AHeldFolderKeepsTheRuleForLinks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as two users";
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777));
  fs::create_directory(dir / "private");
  put(dir / "secret", "secret");
  for (const auto& [to, name] : {std::pair{"../private", shared / "folder"},
                                 std::pair{"../secret", shared / "secret.mid"}}) {
    fs::create_symlink(to, name);
    ASSERT_EQ(lchown(name.c_str(), kNobody, kNobody), 0);
  }
  {
    const HeldFolder refused((shared / "folder").string());
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(write_whole((shared / "folder" / "x.mid").string())
                    .ends_with("a link that another user made; not followed"));
  }
  const HeldFolder held(shared.string());
  ASSERT_TRUE(held.ok());
  struct stat st;
  ASSERT_TRUE(look_up_output((shared / "secret.mid").string(), st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(write_whole((shared / "secret.mid").string())
                  .ends_with("a link that another user made; not followed"));
  EXPECT_TRUE(fs::is_empty(dir / "private"));
  EXPECT_EQ(read_file(dir / "secret"), "secret");
}

// A file in the held folder that standard output is on is still written through the
// descriptor once its look-up found it, by its own name as by a link to it.
TEST_F(OutputFileTest, AHeldFolderStillFindsAStandardDescriptorsFile) {
  const fs::path log = dir / "log";
  fs::create_symlink("log", dir / "link");
  for (const fs::path& name : {log, dir / "link"}) {
    SCOPED_TRACE(name);
    put(log, "HEAD");
    EXPECT_EQ(in_child(
                  [&] {
                    if (!stdout_appends_to(log)) return 1;
                    const HeldFolder held(dir.string());
                    struct stat st;
                    if (!held.ok() || !look_up_output(name.string(), st)) return 2;
                    return write_whole(name.string()).empty() ? 0 : 3;
                  },
                  false),
              0);
    EXPECT_EQ(read_file(log), "HEAD" + kContent);
  }
}

// What a look-up found is what the open takes, not a promise about the name: something put at
// the name between the two (a link, a FIFO) is replaced whole, never written through or waited
// on, and a name looked up before another is looked up again.
TEST_F(OutputFileTest, WhatALookUpFoundIsReplacedWhenItChanged) {
  const HeldFolder held(dir.string());
  ASSERT_TRUE(held.ok());
  const std::string name = (dir / "out.mid").string();
  put(dir / "target", "old");
  struct stat st;
  ASSERT_FALSE(look_up_output(name, st));
  fs::create_symlink("target", dir / "out.mid");
  EXPECT_EQ(write_whole(name), "");
  EXPECT_EQ(read_file(dir / "target"), "old");
  EXPECT_FALSE(fs::is_symlink(dir / "out.mid"));
  EXPECT_EQ(read_file(dir / "out.mid"), kContent);

  fs::remove(dir / "out.mid");
  EXPECT_EQ(in_child(
                [&] {
                  alarm(5);
                  struct stat found;
                  if (look_up_output(name, found) || mkfifo(name.c_str(), 0600) != 0) return 1;
                  return write_whole(name).empty() ? 0 : 2;
                },
                false),
            0);
  ASSERT_TRUE(fs::is_regular_file(dir / "out.mid")); // else reading it would wait
  EXPECT_EQ(read_file(dir / "out.mid"), kContent);

  ASSERT_FALSE(look_up_output((dir / "other.mid").string(), st));
  fs::remove(dir / "out.mid");
  fs::create_symlink("target", dir / "out.mid");
  EXPECT_EQ(write_whole(name), ""); // looked up afresh: the link is followed
  EXPECT_EQ(read_file(dir / "target"), kContent);
  EXPECT_EQ(entries(), (std::vector<std::string>{"out.mid", "target"}));
}

} // namespace
} // namespace melodi::kernel
