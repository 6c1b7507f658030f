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
#include <optional>
#include <vector>

namespace melodi::kernel {

// The held folder, and the last name looked up in it, kept for that name's open.
struct HeldState {
  std::string prefix; // the folder as names spell it: "" or ending in '/'
  int fd = -1;
  std::string looked_up; // the name last looked up; empty once find_target took it
  int error = 0;         // 0 when something was there (st: what), else lstat's errno
  struct stat st {};
};

namespace {

HeldState* held = nullptr; // the HeldFolder that lives, if one does

// What look_up_output found at name, taken for find_target's first look; nullopt when it
// looked up another name. Either way nothing stays kept: a later open looks again.
struct Kept {
  int error;
  struct stat st;
};
std::optional<Kept> take_kept(const std::string& name) {
  if (held == nullptr || held->looked_up.empty()) return std::nullopt;
  const bool same = held->looked_up == name;
  held->looked_up.clear();
  if (!same) return std::nullopt;
  return Kept{held->error, held->st};
}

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
  // What the name's look-up just found stands: nothing there leads to no descriptor's file,
  // and a file there (not a link) is the file. Only a link is followed by the system here.
  const bool looked_up = held != nullptr && held->looked_up == name;
  if (looked_up && held->error == ENOENT) return -1;
  struct stat file;
  if (looked_up && held->error == 0 && !S_ISLNK(held->st.st_mode))
    file = held->st;
  else if (stat(name.c_str(), &file) != 0)
    return -1;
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
// it (anchor) when the link's text is relative. The name as given may be in the held folder,
// which is then taken as it is, with what its look-up found there.
std::string find_target(const std::string& name, Target& target) {
  std::string path = name;
  int anchor = AT_FDCWD;
  int links = 0;
  const std::optional<Kept> kept = take_kept(name);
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
    const bool from_held = links == 0 && held != nullptr && folder == held->prefix;
    target.folder_fd = from_held ? fcntl(held->fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (target.folder_fd < 0) target.folder_fd = open_folder(anchor, folder, links, why);
    if (target.folder_fd < 0) return done(why);
    int error = 0;
    if (from_held && kept) {
      error = kept->error;
      target.st = kept->st;
    } else if (fstatat(target.folder_fd, target.base.c_str(), &target.st, AT_SYMLINK_NOFOLLOW) !=
               0) {
      error = errno;
    }
    target.exists = error == 0;
    if (!target.exists) return done(error == ENOENT ? "" : std::strerror(error));
    if (!S_ISLNK(target.st.st_mode)) return done("");
    if (++links > kMaxLinks) return done(std::strerror(ELOOP));
    if (!may_follow(target.st.st_uid)) return done(kRefused);
    if (!read_link(target.folder_fd, target.base, path)) return done(std::strerror(errno));
    if (anchor != AT_FDCWD) close_folder(anchor);
    anchor = fcntl(target.folder_fd, F_DUPFD_CLOEXEC, 0);
    if (anchor < 0) return std::strerror(errno);
  }
}

HeldFolder::HeldFolder(const std::string& folder) {
  std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
  int links = 0;
  std::string why;
  const int fd = open_folder(AT_FDCWD, prefix, links, why);
  if (fd < 0 || held != nullptr) {
    close_folder(fd);
    return;
  }
  state_ = std::make_unique<HeldState>();
  state_->prefix = std::move(prefix);
  state_->fd = fd;
  held = state_.get();
}

HeldFolder::~HeldFolder() {
  if (state_ == nullptr) return;
  close_folder(state_->fd);
  held = nullptr;
}

bool look_up_output(const std::string& name, struct stat& st) {
  if (held == nullptr || folder_of(name) != held->prefix) return lstat(name.c_str(), &st) == 0;
  const std::string base = name.substr(held->prefix.size());
  held->error = fstatat(held->fd, base.c_str(), &held->st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  held->looked_up = name;
  st = held->st;
  return held->error == 0;
}

} // namespace melodi::kernel
