// The user's private folder: where it is, that it is made for the user alone, and that a name
// planted in its place is refused with a message naming it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/private_folder.h"
#include "tests/platform/kernel/private_world.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, IsMadeForTheUserAloneWhereverTmpdirPoints) {
  PrivateWorld world;
  const kernel::PrivateFolder first = kernel::private_folder();
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(first.path, world.private_path().string());
  struct stat st;
  // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
  ASSERT_EQ(lstat(first.path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  fs::create_directory(world.base / "elsewhere");
  world.set("TMPDIR", (world.base / "elsewhere").string());
  // Moving TMPDIR must not move the folder, or programs of one user with different settings would
  // not meet in the same place.
  EXPECT_EQ(kernel::private_folder().path, first.path);
  // The first call ran with TMPDIR naming world.tmp, and nothing was made there.
  EXPECT_TRUE(fs::is_empty(world.tmp));
}

// A usable value gets a "melodi" folder inside it, and a trailing slash makes no difference to the
// path. An empty, relative or missing one is passed over without an error, in favour of the shared
// root.
TEST(PrivateFolder, XdgRuntimeDirServesOnlyAsAnAbsolutePathOfAFolder) {
  PrivateWorld world;
  const fs::path runtime = world.base / "run";
  fs::create_directory(runtime);
  const struct {
    std::string value;
    fs::path expected;
  } cases[] = {
      {runtime.string(), runtime / "melodi"},
      {runtime.string() + "/", runtime / "melodi"},
      {"", world.private_path()},
      {"run", world.private_path()}, // relative
      {(world.base / "missing").string(), world.private_path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Each set is stacked on the last, and the world undoes them in reverse at its end. The second
    // row finds the folder the first one made and must accept it.
    world.set("XDG_RUNTIME_DIR", c.value);
    EXPECT_EQ(kernel::private_folder().path, c.expected.string());
  }
}

// Each row plants a name where the private folder goes, as another user could in /tmp.
TEST(PrivateFolder, APlantedNameIsRefusedAndNamed) {
  struct Case {
    const char* name;
    // at is the path private_folder will try; spare is a free path elsewhere in the same world,
    // for links to point to.
    std::function<void(const fs::path& at, const fs::path& spare)> plant;
    const char* why;
    bool needs_root; // only root can give a folder to another user
  };
  const Case cases[] = {
      {"a link to a private folder",
       [](const fs::path& at, const fs::path& spare) {
         fs::create_directory(spare);
         // The target is itself a folder that would pass, so the link is the only ground for
         // refusal.
         fs::permissions(spare, fs::perms::owner_all);
         fs::create_directory_symlink(spare, at);
       },
       "a symbolic link", false},
      {"a dangling link",
       [](const fs::path& at, const fs::path& spare) { fs::create_directory_symlink(spare, at); },
       "a symbolic link", false},
      {"a file", [](const fs::path& at, const fs::path&) { std::ofstream(at).put('x'); },
       "not a folder", false},
      {"a folder others can enter",
       [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         // Mode 0711: others may enter but not list or write, and even that is too open.
         fs::permissions(at, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
       },
       "open to other users", false},
      {"another user's folder",
       [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         // The mode is right, so that only the owner is wrong.
         fs::permissions(at, fs::perms::owner_all);
         ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
       },
       "another user's", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    // A new world for each row, so nothing planted by an earlier row is still there.
    PrivateWorld world;
    const fs::path spare = world.base / "spare";
    c.plant(world.private_path(), spare);
    const kernel::PrivateFolder folder = kernel::private_folder();
    EXPECT_EQ(folder.path, "");
    EXPECT_EQ(folder.error, world.private_path().string() +
                                ": not a private folder of this user (" + c.why + ")");
    // For the dangling link spare must still not exist; for the link to a folder it must still be
    // empty.
    EXPECT_TRUE(!fs::exists(spare) || fs::is_empty(spare)) << "the link was followed";
  }
}

TEST(PrivateFolder, AMissingSharedRootIsNamed) {
  PrivateWorld world;
  // private_folder makes only the last folder of the path, not the root above it, so the system's
  // error is reported.
  fs::remove(world.root);
  const kernel::PrivateFolder folder = kernel::private_folder();
  EXPECT_EQ(folder.path, "");
  EXPECT_EQ(folder.error, world.private_path().string() + ": No such file or directory");
}

TEST(PrivateFolder, OwnFilesAreRegularFilesOfThisUserNotLinks) {
  PrivateWorld world;
  const fs::path file = world.base / "file";
  // The file does not exist yet, so this call also creates it, readable and writable by the user
  // alone.
  const int fd = kernel::open_own_file(file.string());
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = world.base / "link";
  fs::create_symlink(file, link);
  // The link leads to a file just accepted, so it is refused for being a link.
  EXPECT_LT(kernel::open_own_file(link.string()), 0);
  EXPECT_LT(kernel::open_own_file(world.root.string()), 0) << "a folder";
  // Giving a file away takes root, so the remaining check is left out for other users.
  if (geteuid() != 0) return;
  ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
  // Root could open this file whatever its mode, so the refusal has to come from comparing the
  // owner.
  EXPECT_LT(kernel::open_own_file(file.string()), 0);
}

} // namespace
} // namespace melodi::test
