// The user's private folder. It is made with mkdir, which follows no link and fails on any name
// that exists, then looked at with lstat, so that a name planted in a shared folder by another
// user (a folder, a file, a link) is refused with a message, never used.
#include "platform/kernel/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melodi::kernel {
namespace {

std::string& shared_root() {
  static std::string root; // empty: /tmp
  return root;
}

// $XDG_RUNTIME_DIR/melodi when the variable names a folder by an absolute path, else
// melodi-<uid> in the shared root.
std::string folder_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string path = runtime;
    while (path.ends_with('/'))
      path.pop_back();
    return path + "/melodi";
  }
  const std::string& root = shared_root().empty() ? std::string("/tmp") : shared_root();
  return root + "/melodi-" + std::to_string(geteuid());
}

PrivateFolder failure(const std::string& path, const std::string& why) {
  return {{}, path + ": " + why};
}

} // namespace

PrivateFolder private_folder() {
  const std::string path = folder_path();
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return failure(path, std::generic_category().message(errno));
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return failure(path, std::generic_category().message(errno));
  const char* fault = S_ISLNK(st.st_mode)       ? "a symbolic link"
                      : !S_ISDIR(st.st_mode)    ? "not a folder"
                      : st.st_uid != geteuid()  ? "another user's"
                      : (st.st_mode & 077) != 0 ? "open to other users"
                                                : nullptr;
  if (fault != nullptr)
    return failure(path, std::string("not a private folder of this user (") + fault + ")");
  return {path, {}};
}

std::string set_shared_root(std::string folder) {
  return std::exchange(shared_root(), std::move(folder));
}

int open_own_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

} // namespace melodi::kernel
