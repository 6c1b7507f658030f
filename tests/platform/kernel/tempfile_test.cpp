#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kernel/kernel.h"
#include "platform/kernel/tempfile.h"
#include "tests/platform/kernel/private_world.h"

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test's own, with the user's private folder (where the names
// are) in a scratch root, and puts everything back afterwards.
class TempFiles : public ::testing::Test {
protected:
  void SetUp() override { old_mask = umask(0); }
  void TearDown() override { umask(old_mask); }

  melodi::test::PrivateWorld world;
  const fs::path folder = world.private_path();
  mode_t old_mask = 0;
};

// A process that makes a temporary file as a sequencer play does (the name from
// GetTempFileName, the bytes through _lcreat, which puts a new file in the name's place), then
// waits to be killed. name is empty when the child could not make its file.
class Child {
public:
  Child() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char made[melodi::kernel::kTempNameSize];
      const bool ok = win::GetTempFileName(0, "MLD", 0, made) != 0 && write_file(made);
      const std::string line = ok ? std::string(made) + "\n" : "\n";
      if (write(pipe_fds[1], line.data(), line.size()) < 0) _exit(1);
      pause();
      _exit(0);
    }
    close(pipe_fds[1]);
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n')
      name += c;
    close(pipe_fds[0]);
  }
  ~Child() { kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string name;

private:
  static bool write_file(const char* made) {
    const win::HFILE file = win::_lcreat(made, 0);
    return file != win::HFILE_ERROR && win::_lwrite(file, "MThd", 4) == 4 &&
           win::_lclose(file) == 0;
  }

  pid_t pid_ = -1;
};

TEST_F(TempFiles, EachNameIsANewEmptyFileForItsOwnerOnly) {
  char first[melodi::kernel::kTempNameSize];
  char second[melodi::kernel::kTempNameSize];
  uint16_t a = win::GetTempFileName(0, "MLD", 0, first);
  uint16_t b = win::GetTempFileName(0, "MLD", 0, second);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_STRNE(first, second);
  for (const char* name : {first, second}) {
    SCOPED_TRACE(name);
    fs::path path(name);
    EXPECT_EQ(path.parent_path(), folder);
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("~MLD[0-9A-F]{4}\\.TMP")));
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", a);
  EXPECT_NE(std::string(first).find(hex), std::string::npos);

  win::OFSTRUCT info;
  EXPECT_EQ(win::OpenFile(first, &info, win::OF_DELETE), 1);
  EXPECT_EQ(info.nErrCode, 0);
  EXPECT_STREQ(info.szPathName, first);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(win::OpenFile(first, &info, win::OF_DELETE), win::HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, 2);
  EXPECT_EQ(win::OpenFile(second, nullptr, win::OF_DELETE), 1);
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(TempFiles, ANumberGivenFormsTheNameOnlyAndThePrefixIsCutToThree) {
  char name[melodi::kernel::kTempNameSize];
  EXPECT_EQ(win::GetTempFileName(0, "MELODI", 0x1A2B, name), 0x1A2B);
  EXPECT_EQ(fs::path(name), folder / "~MEL1A2B.TMP");
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(win::GetTempFileName(0, "a/b", 0, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(fs::is_empty(folder));
}

// Every name of a prefix taken in the temporary folders by links another user planted there
// changes nothing: the names are made in the private folder.
TEST_F(TempFiles, NamesPlantedInTheTemporaryFolderTakeNone) {
  for (unsigned unique = 1; unique <= 0xFFFF; ++unique) {
    char planted[16];
    std::snprintf(planted, sizeof planted, "~MLD%04X.TMP", unique);
    symlink("/nowhere", (world.tmp / planted).c_str());
  }
  char name[melodi::kernel::kTempNameSize];
  ASSERT_NE(win::GetTempFileName(0, "MLD", 0, name), 0);
  EXPECT_EQ(fs::path(name).parent_path(), folder);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
  EXPECT_EQ(win::OpenFile(name, nullptr, win::OF_DELETE), 1);
}

TEST_F(TempFiles, OpenFileRefusesOtherModesAndCutsTheNameItReports) {
  char name[melodi::kernel::kTempNameSize];
  win::GetTempFileName(0, "MLD", 0, name);
  win::OFSTRUCT info;
  EXPECT_EQ(win::OpenFile(name, &info, 0x0000), win::HFILE_ERROR);
  EXPECT_TRUE(fs::exists(name));
  std::string long_name = (folder / std::string(200, 'y')).string();
  EXPECT_EQ(win::OpenFile(long_name.c_str(), &info, win::OF_DELETE), win::HFILE_ERROR);
  EXPECT_EQ(info.nErrCode, 2);
  EXPECT_EQ(std::string(info.szPathName), long_name.substr(0, 127));
  win::OpenFile(name, nullptr, win::OF_DELETE);
}

// A killed process's file goes at the next first GetTempFileName of another; a live process's
// file stays until that process is gone too; the records go with the files.
TEST_F(TempFiles, WhatAKilledProcessLeftGoesLaterButALiveOnesFileStays) {
  Child live;
  Child killed;
  ASSERT_NE(live.name, "");
  ASSERT_NE(killed.name, "");
  killed.kill();
  ASSERT_TRUE(fs::exists(killed.name));
  char mine[melodi::kernel::kTempNameSize];
  ASSERT_NE(win::GetTempFileName(0, "MLD", 0, mine), 0);
  EXPECT_FALSE(fs::exists(killed.name));
  EXPECT_TRUE(fs::exists(live.name));
  EXPECT_EQ(win::OpenFile(mine, nullptr, win::OF_DELETE), 1);
  live.kill();
  ASSERT_NE(win::GetTempFileName(0, "MLD", 0, mine), 0);
  EXPECT_FALSE(fs::exists(live.name));
  EXPECT_EQ(win::OpenFile(mine, nullptr, win::OF_DELETE), 1);
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(world.private_path()))
    kept.push_back(entry.path().filename().string());
  EXPECT_EQ(kept, std::vector<std::string>{"temp.lock"});
}

// A clean-up deletes only this user's regular files: a name that now stands for a link or for
// another user's file is left alone.
TEST_F(TempFiles, ACleanUpDeletesOnlyThisUsersRegularFiles) {
  const fs::path target = world.base / "target";
  std::ofstream(target).put('x');
  struct Case {
    const char* name;
    void (*replace)(const fs::path& name, const fs::path& target);
    bool needs_root; // only root can give a file to another user
  };
  const Case cases[] = {
      {"a link",
       [](const fs::path& name, const fs::path& target) {
         fs::remove(name);
         fs::create_symlink(target, name);
       },
       false},
      {"another user's file",
       [](const fs::path& name, const fs::path&) {
         ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    Child killed;
    Child plain; // its file is left as it was: its going shows that the clean-up ran
    ASSERT_NE(killed.name, "");
    ASSERT_NE(plain.name, "");
    killed.kill();
    plain.kill();
    c.replace(killed.name, target);
    char mine[melodi::kernel::kTempNameSize];
    ASSERT_NE(win::GetTempFileName(0, "MLD", 0, mine), 0);
    EXPECT_FALSE(fs::exists(plain.name));
    EXPECT_TRUE(fs::exists(fs::symlink_status(killed.name)));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(win::OpenFile(mine, nullptr, win::OF_DELETE), 1);
    fs::remove(killed.name);
  }
}

// No name is given out that could not be recorded: without the private folder, no file is made.
TEST_F(TempFiles, WithoutThePrivateFolderNoFileIsMade) {
  std::ofstream(world.private_path()).put('x');
  char name[melodi::kernel::kTempNameSize];
  EXPECT_EQ(win::GetTempFileName(0, "MLD", 0, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(win::GetTempFileName(0, "MLD", 0x1234, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(fs::is_empty(world.tmp));
}

} // namespace
