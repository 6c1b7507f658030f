#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/tempfile.h"

namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a folder of the test's own, and puts both back afterwards.
class TempFiles : public ::testing::Test {
protected:
  void SetUp() override {
    folder = fs::path(::testing::TempDir()) / ("melodi-tempfile-test-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const char* old = std::getenv("TMPDIR");
    had_tmpdir = old != nullptr;
    if (had_tmpdir) old_tmpdir = old;
    setenv("TMPDIR", folder.c_str(), 1);
    old_mask = umask(0);
  }
  void TearDown() override {
    umask(old_mask);
    if (had_tmpdir)
      setenv("TMPDIR", old_tmpdir.c_str(), 1);
    else
      unsetenv("TMPDIR");
    fs::remove_all(folder);
  }

  fs::path folder;
  bool had_tmpdir = false;
  std::string old_tmpdir;
  mode_t old_mask = 0;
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

TEST_F(TempFiles, WithoutAUsableTmpdirTheSystemFolderServes) {
  std::string too_long = (folder / std::string(120, 'x')).string();
  fs::create_directories(too_long);
  for (std::string tmpdir : {(folder / "missing").string(), too_long}) {
    SCOPED_TRACE(tmpdir);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    char name[melodi::kernel::kTempNameSize];
    ASSERT_NE(win::GetTempFileName(0, "MLD", 0, name), 0);
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(P_tmpdir));
    EXPECT_EQ(win::OpenFile(name, nullptr, win::OF_DELETE), 1);
  }
}

TEST_F(TempFiles, WhatIsLeftIsRemovedOnTheWayOut) {
  char kept[melodi::kernel::kTempNameSize];
  char deleted[melodi::kernel::kTempNameSize];
  win::GetTempFileName(0, "MLD", 0, kept);
  win::GetTempFileName(0, "MLD", 0, deleted);
  win::OpenFile(deleted, nullptr, win::OF_DELETE);
  std::string reused = deleted; // a file of another owner under a name once used
  std::fclose(std::fopen(reused.c_str(), "w"));
  melodi::kernel::remove_temp_files();
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(reused));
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

} // namespace
