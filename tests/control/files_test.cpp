// MakeMidiFile on the real file system: files are replaced whole or not at all, with the
// permissions a file written in place would have, and nothing is left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "control/midifile.h"
#include "tests/control/record_util.h"
#include "tests/tools/scratch.h"

namespace {

namespace fs = std::filesystem;

// The tests call MakeMidiFile on paths in a scratch folder and judge it from disk: the result
// code, the bytes against the stored tracks.mid image, the permissions and the folder's listing.
// The fixture's Make builds a fresh record for every call, so no decode carries over from one call
// to the next. Comparing the whole listing exposes a stray file beside the target.
const char* const kTune = "T120 TS3/4 c e g | O2 c2. | V80 e g P"; // the "tracks" golden

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Golden() {
  return ReadFile(MELODI_TEST_DATA "/midi/tracks.mid");
}

// The mask can only be read by setting it, so it is zero for a moment and then put back.
mode_t Umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

class MidiFileOnDisk : public ::testing::Test {
protected:
  int16_t Make(const fs::path& name, const char* text = kTune) {
    auto tune = melodi::test::NewControlRecord();
    return MakeMidiFile(name.c_str(), tune.get(), text);
  }
  std::vector<std::string> Entries() const { return scratch.entries(); }
  void Put(const fs::path& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Must stay before dir, which is initialised from it in declaration order.
  melodi::test::ScratchFolder scratch{"files"};
  const fs::path dir = scratch.path();
};

TEST_F(MidiFileOnDisk, WritesANewFileWithTheUsualMode) {
  ASSERT_EQ(Make(dir / "song.mid"), 0);
  EXPECT_TRUE(ReadFile(dir / "song.mid") == Golden());
  EXPECT_EQ(Entries(), std::vector<std::string>{"song.mid"});
  struct stat st;
  ASSERT_EQ(stat((dir / "song.mid").c_str(), &st), 0);
  // 07777 drops the file type bits; with a umask of 022 the expected mode is 0666 & ~022 = 0644.
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~Umask());
  fs::copy_file(dir / "song.mid", fs::path(MELODI_MIDI_OUT) / "tracks.make.mid",
                fs::copy_options::overwrite_existing);
}

TEST_F(MidiFileOnDisk, ReplacesAnExistingFileKeepingItsMode) {
  Put(dir / "song.mid", "old content");
  fs::permissions(dir / "song.mid", fs::perms(0640));
  ASSERT_EQ(Make(dir / "song.mid"), 0);
  EXPECT_TRUE(ReadFile(dir / "song.mid") == Golden());
  EXPECT_EQ(fs::status(dir / "song.mid").permissions(), fs::perms(0640));
  EXPECT_EQ(Entries(), std::vector<std::string>{"song.mid"});
}

TEST_F(MidiFileOnDisk, WritesThroughASymbolicLink) {
  Put(dir / "real.mid", "old");
  fs::create_symlink("real.mid", dir / "link.mid");
  ASSERT_EQ(Make(dir / "link.mid"), 0);
  // Renaming a new file over the link would leave a regular file here and the old bytes in
  // real.mid.
  EXPECT_TRUE(fs::is_symlink(dir / "link.mid"));
  EXPECT_TRUE(ReadFile(dir / "real.mid") == Golden());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.mid", "real.mid"}));
}

TEST_F(MidiFileOnDisk, CannotCreateInAMissingFolderOrOverAFolder) {
  EXPECT_EQ(Make(dir / "missing" / "song.mid"), kErrCreatingMidiFile);
  fs::create_directory(dir / "folder.mid");
  EXPECT_EQ(Make(dir / "folder.mid"), kErrCreatingMidiFile);
  EXPECT_TRUE(fs::is_empty(dir / "folder.mid"));
  EXPECT_EQ(Make(""), kErrCreatingMidiFile);
  EXPECT_EQ(Entries(), std::vector<std::string>{"folder.mid"});
}

TEST_F(MidiFileOnDisk, CannotCreateWherePermissionsForbid) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Put(dir / "locked.mid", "old");
  // The folder is still writable, so a rename over the file would succeed; the refusal has to come
  // from the file's own mode.
  fs::permissions(dir / "locked.mid", fs::perms(0444));
  EXPECT_EQ(Make(dir / "locked.mid"), kErrCreatingMidiFile);
  EXPECT_EQ(ReadFile(dir / "locked.mid"), "old");
  fs::permissions(dir, fs::perms(0500));
  EXPECT_EQ(Make(dir / "new.mid"), kErrCreatingMidiFile);
  EXPECT_EQ(Entries(), std::vector<std::string>{"locked.mid"});
}

TEST_F(MidiFileOnDisk, TakesANameOfTheFullLength) {
  std::string name = (dir / "").string();
  if (name.size() > 130) GTEST_SKIP() << "the temporary folder's name is too long";
  // After a folder prefix of 40 characters, 99 n's and the 4 of ".mid" reach 143; the skip above
  // keeps this unsigned subtraction from wrapping.
  name += std::string(143 - name.size() - 4, 'n') + ".mid";
  ASSERT_EQ(name.size(), 143u);
  ASSERT_EQ(Make(name), 0);
  EXPECT_TRUE(ReadFile(name) == Golden());
  EXPECT_EQ(Entries().size(), 1u);
}

// With a file-size limit below the image, as on a full disk, the write fails: the result is
// 20009 and the file keeps its old content. Run in a child, which alone gets the limit.
TEST_F(MidiFileOnDisk, KeepsTheOldFileWhenTheDiskIsFull) {
  Put(dir / "song.mid", "old content");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal would end the child; ignored, it lets the write fail with an error
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit runs no destructors, so the child leaves alone the scratch folder the parent still
    // checks. The exit status carries the verdict, since a failed expectation in the child would
    // not reach the parent.
    _exit(Make(dir / "song.mid") == kErrWritingMidiFile ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(dir / "song.mid"), "old content");
  EXPECT_EQ(Entries(), std::vector<std::string>{"song.mid"});
}

} // namespace
