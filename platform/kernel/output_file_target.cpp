// What an output's name stands for. Links are read here rather than left to the system, as the
// output replaces the file at their end, which the system's own path lookup cannot do; so every
// link on the way, in the folders as in the file's own name, is read here, and only links of
// this user's or the superuser's are followed.
#include "platform/kernel/output_file_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace melodi::kernel {
namespace {

constexpr int kMaxLinks = 40; // as the system's own limit on links followed
constexpr const char* kRefused = "a link that another user made; not followed";

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a link of owner's may be followed: one of this user's, or of the superuser's (as
// /dev/stdout is). Another user who made a link could send the output onto any file of ours;
// the system's own rule refuses such links in sticky folders that all may write (and is off on
// some machines), but one in a folder of that user's own is as much theirs to aim.
bool may_follow(uid_t owner) {
  return owner == geteuid() || owner == 0;
}

void close_folder(int fd) {
  if (fd >= 0) ::close(fd);
}

// The components of path, in order, "" and "." left out.
void push_components(const std::string& path, std::vector<std::string>& reversed) {
  std::vector<std::string> parts;
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    if (end > begin && path.compare(begin, end - begin, ".") != 0)
      parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  reversed.insert(reversed.end(), parts.rbegin(), parts.rend());
}

// The text of the link base in folder; false with errno set.
bool read_link(int folder, const std::string& base, std::string& text) {
  char to[PATH_MAX];
  const ssize_t length = readlinkat(folder, base.c_str(), to, sizeof to);
  if (length < 0) return false;
  if (length == sizeof to) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.assign(to, static_cast<std::size_t>(length));
  return true;
}

// Opens the folder path names (relative to anchor), one component at a time, each link among
// them followed under the rule, counted in links; -1 with why set.
int open_folder(int anchor, const std::string& path, int& links, std::string& why) {
  int folder = ::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!path.starts_with('/') && anchor != AT_FDCWD) {
    close_folder(folder);
    folder = fcntl(anchor, F_DUPFD_CLOEXEC, 0);
  }
  std::vector<std::string> left; // the components still to open, the next one last
  push_components(path, left);
  while (folder >= 0 && !left.empty()) {
    const std::string part = std::move(left.back());
    left.pop_back();
    struct stat st;
    std::string text;
    if (part != ".." && fstatat(folder, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks)
        why = std::strerror(ELOOP);
      else if (!may_follow(st.st_uid))
        why = kRefused;
      else if (!read_link(folder, part, text))
        why = std::strerror(errno);
      if (!why.empty()) {
        close_folder(folder);
        return -1;
      }
      push_components(text, left);
      if (text.starts_with('/')) {
        close_folder(folder);
        folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      }
      continue;
    }
    const int next = openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close_folder(folder);
    folder = next;
  }
  if (folder < 0 && why.empty()) why = std::strerror(errno);
  return folder;
}

} // namespace

int named_descriptor(std::string_view name) {
  if (name == "/dev/stdin") return STDIN_FILENO;
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!name.starts_with(prefix)) continue;
    std::string_view number = name.substr(prefix.size());
    if (number.empty() || number.size() > 9) return -1;
    int fd = 0;
    for (char c : number) {
      if (c < '0' || c > '9') return -1;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return -1;
}

int standard_descriptor_of(const std::string& name) {
  struct stat file;
  if (stat(name.c_str(), &file) != 0) return -1;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !same_file(st, file)) continue;
    const int flags = fcntl(fd, F_GETFL);
    if (S_ISCHR(st.st_mode) && (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)) continue;
    return fd;
  }
  return -1;
}

// Each hop opens the folder of the name it reads, relative to the folder of the link before
// it (anchor) when the link's text is relative.
std::string find_target(const std::string& name, Target& target) {
  std::string path = name;
  int anchor = AT_FDCWD;
  int links = 0;
  const auto done = [&](std::string reason) {
    if (anchor != AT_FDCWD) close_folder(anchor);
    return reason;
  };
  for (;;) {
    const std::string folder = folder_of(path);
    target.base = path.substr(folder.size());
    if (target.base.empty() || target.base == "." || target.base == "..")
      return done(std::strerror(EISDIR));
    close_folder(target.folder_fd);
    std::string why;
    target.folder_fd = open_folder(anchor, folder, links, why);
    if (target.folder_fd < 0) return done(why);
    target.exists =
        fstatat(target.folder_fd, target.base.c_str(), &target.st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!target.exists) return done(errno == ENOENT ? "" : std::strerror(errno));
    if (!S_ISLNK(target.st.st_mode)) return done("");
    if (++links > kMaxLinks) return done(std::strerror(ELOOP));
    if (!may_follow(target.st.st_uid)) return done(kRefused);
    if (!read_link(target.folder_fd, target.base, path)) return done(std::strerror(errno));
    if (anchor != AT_FDCWD) close_folder(anchor);
    anchor = fcntl(target.folder_fd, F_DUPFD_CLOEXEC, 0);
    if (anchor < 0) return std::strerror(errno);
  }
}

} // namespace melodi::kernel
