// Files written whole. The content goes first to a staging file; only commit touches the
// destination, so a failure before it (a full disk, a file-size limit, a signal) leaves the
// destination as it was. The staging file has no name where the system allows it (O_TMPFILE),
// so that even a killed process leaves nothing; a replaced file gets its name by a link made at
// commit and renamed over the destination at once. Every step after open() works in the folder
// open() found (a descriptor of it), by the file's name there, never following a link: a name
// swapped meanwhile for a link, a FIFO or another folder sends nothing elsewhere.
// The new file is not synced before the rename: the rename alone makes the name hold either the
// old bytes or the new, and a file that its tune can make again is not worth a wait for the disk
// (several milliseconds, far more than the rest of a command) at every write.
#include "platform/kernel/output_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/output_file_target.h"

namespace melodi::kernel {
namespace {

constexpr std::size_t kHiddenBaseMax = 200; // keeps a hidden name within NAME_MAX
constexpr int kNameAttempts = 100;
constexpr std::size_t kCopyBlock = 64 * 1024;

// Who this process is, and the mode its new files get (0666 less the umask): asked once, as a
// run may write a thousand files.
struct Self {
  uid_t uid = geteuid();
  gid_t gid = getegid();
  mode_t new_file_mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
};

const Self& self() {
  static const Self process;
  return process;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether this process may write the file st describes, base in folder: its owner's write bit
// for a file of its own, else what the system says (groups, access lists).
bool may_write(int folder, const std::string& base, const struct stat& st) {
  if (st.st_uid != self().uid || self().uid == 0)
    return faccessat(folder, base.c_str(), W_OK, AT_EACCESS) == 0;
  if ((st.st_mode & S_IWUSR) != 0) return true;
  errno = EACCES;
  return false;
}

bool proc_fds_available() {
  static const bool available = access("/proc/self/fd", X_OK) == 0;
  return available;
}

// Names need not be unpredictable, only unlikely to meet (O_EXCL settles a meeting), so the
// generator is seeded from the process and the clock rather than the system's entropy, whose
// set-up costs more than the rest of a small file's writing.
std::string random_suffix() {
  static std::minstd_rand random(
      static_cast<std::uint_fast32_t>(getpid()) * 2654435761U ^
      static_cast<std::uint_fast32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return std::to_string(random() % 1000000);
}

// The hidden names beside base begin with this; then the writer's process, a random number and
// ".tmp".
std::string hidden_prefix(const std::string& base) {
  return "." + base.substr(0, kHiddenBaseMax) + ".";
}

std::string hidden_name(const std::string& base) {
  return hidden_prefix(base) + std::to_string(getpid()) + "-" + random_suffix() + ".tmp";
}

// Removes the hidden files beside base that a writer killed before its commit left: those whose
// process is gone and that no process holds locked (a writer locks its hidden file while it
// lives).
void remove_stale_hidden(int folder, const std::string& base) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  const std::string prefix = hidden_prefix(base);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(prefix) || !entry_name.ends_with(".tmp")) continue;
    const long pid = std::strtol(entry->d_name + prefix.size(), nullptr, 10);
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const int fd = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == self().uid &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(folder, entry->d_name, 0);
    ::close(fd);
  }
  closedir(dir);
}

// A hidden file beside base in folder, made with the mode a new file gets and locked while
// this process has it; sets name, or returns -1.
int create_hidden(int folder, const std::string& base, std::string& name) {
  remove_stale_hidden(folder, base);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = hidden_name(base);
    const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A file with no name in folder; -1 with errno, EOPNOTSUPP when the folder's file system makes
// none (which older kernels say as EISDIR).
int open_nameless(int folder, mode_t mode) {
  const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0 && errno == EISDIR) errno = EOPNOTSUPP;
  return fd;
}

// The staging file of a replacement, in folder: nameless where the system can link it in
// later, else hidden (name set). -1 with errno when the folder takes no new file.
int stage_beside(int folder, const std::string& base, std::string& name) {
  if (proc_fds_available()) {
    const int fd = open_nameless(folder, 0666);
    if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  }
  return create_hidden(folder, base, name);
}

// A nameless staging file in folder, for content copied elsewhere at commit; -1 with errno.
int stage_in(const char* folder) {
  const int dir = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  int fd = open_nameless(dir, 0600);
  ::close(dir);
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  std::string name = std::string(folder) + "/.melodi-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// The staging file of content copied at commit: in the folder TMPDIR names, else (or when that
// folder takes no file) in /tmp. -1 with why set, naming TMPDIR when it was tried.
int stage_apart(std::string& why) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string tried;
  if (tmpdir != nullptr && *tmpdir == '/') {
    const int fd = stage_in(tmpdir);
    if (fd >= 0) return fd;
    tried = std::string("TMPDIR ") + tmpdir + ": " + std::strerror(errno) + "; ";
  }
  const int fd = stage_in("/tmp");
  if (fd < 0)
    why = "no staging file could be made (" + tried + "/tmp: " + std::strerror(errno) + ")";
  return fd;
}

bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies from's whole content to to: at to's own offset (a stream), or from offset 0 with
// pwrite when at_start. False with errno set.
bool copy_all(int from, int to, bool at_start) {
  char block[kCopyBlock];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(from, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          at_start ? pwrite(to, block + done, static_cast<std::size_t>(got - done), offset + done)
                   : ::write(to, block + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
    offset += got;
  }
}

// Reads fd's whole content from offset 0.
bool read_all(int fd, std::string& bytes) {
  char block[kCopyBlock];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(fd, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    bytes.append(block, static_cast<std::size_t>(got));
    offset += got;
  }
}

// A descriptor that a stream destination writes through: a copy of the one named, which must
// be open for writing.
int open_named_descriptor(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// Opens base in folder, without following a link and without waiting (a FIFO with no reader is
// ENXIO), and checks that it is the file found before (st); -1 with errno otherwise.
int open_found(int folder, const std::string& base, int access, const struct stat& st) {
  const int fd =
      openat(folder, base.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat now;
  if (fstat(fd, &now) != 0 || !same_file(now, st) ||
      (now.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
    ::close(fd);
    errno = EAGAIN; // replaced while it was opened
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Whether the first size bytes of a and b are the same; false when either cannot be read.
bool same_bytes(int a, int b, off_t size) {
  char from_a[16384];
  char from_b[sizeof from_a];
  for (off_t at = 0; at < size;) {
    const auto count = static_cast<std::size_t>(std::min<off_t>(sizeof from_a, size - at));
    if (pread(a, from_a, count, at) != static_cast<ssize_t>(count) ||
        pread(b, from_b, count, at) != static_cast<ssize_t>(count) ||
        std::memcmp(from_a, from_b, count) != 0)
      return false;
    at += static_cast<off_t>(count);
  }
  return true;
}

std::string describe(int error) {
  if (error == ENXIO) return "a pipe that nothing reads";
  if (error == EINVAL) return "not a file that can be written";
  if (error == EAGAIN) return "replaced by something else while it was opened";
  return std::strerror(error);
}

// Fills d from what find_target found there: a regular file to replace (or, with other hard
// links, to rewrite in place, so that they keep it), else a stream opened; false with errno.
bool classify(OutputFile::Destination& d, const struct stat& st) {
  if (S_ISREG(st.st_mode)) {
    d.exists = true;
    d.mode = st.st_mode & 07777;
    d.size = st.st_size;
    d.uid = st.st_uid;
    d.gid = st.st_gid;
    d.found = st;
    if (st.st_nlink > 1) d.kind = OutputFile::Kind::kInPlace;
    return may_write(d.folder_fd, d.base, st);
  }
  if (S_ISDIR(st.st_mode) || S_ISSOCK(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  d.kind = OutputFile::Kind::kStream;
  d.stream_fd = open_found(d.folder_fd, d.base, O_WRONLY, st);
  return d.stream_fd >= 0;
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& name, std::string& error) {
  Destination d;
  d.name = name;
  const auto failed = [&](const std::string& why) {
    error = name + ": " + why;
    if (d.stream_fd >= 0) ::close(d.stream_fd);
    if (d.folder_fd >= 0) ::close(d.folder_fd);
    return nullptr;
  };
  if (name.empty()) return failed(describe(ENOENT));
  std::string stage_name;
  int stage = -1;
  int named = named_descriptor(name);
  if (named < 0) named = standard_descriptor_of(name);
  if (named >= 0) {
    d.kind = Kind::kStream;
    d.stream_fd = open_named_descriptor(named);
    if (d.stream_fd < 0) return failed(describe(errno));
  } else {
    Target target;
    const std::string why = find_target(name, target);
    d.folder_fd = target.folder_fd;
    d.base = target.base;
    if (!why.empty()) return failed(why);
    if (target.exists && !classify(d, target.st)) return failed(describe(errno));
  }
  if (d.kind == Kind::kReplace) {
    stage = stage_beside(d.folder_fd, d.base, stage_name);
    // A folder that takes no new file leaves only the file itself to write.
    if (stage < 0 && d.exists && (errno == EACCES || errno == EPERM))
      d.kind = Kind::kInPlace;
    else if (stage < 0)
      return failed(describe(errno));
  }
  if (d.kind == Kind::kInPlace) {
    d.stream_fd = open_found(d.folder_fd, d.base, O_RDWR, d.found);
    if (d.stream_fd < 0) return failed(describe(errno));
  }
  if (d.kind != Kind::kReplace) {
    std::string why;
    stage = stage_apart(why);
    if (stage < 0) return failed(why);
  }
  return std::unique_ptr<OutputFile>(new OutputFile(std::move(d), stage, std::move(stage_name)));
}

OutputFile::OutputFile(Destination destination, int stage_fd, std::string stage_name)
    : destination_(std::move(destination)), stage_fd_(stage_fd),
      stage_name_(std::move(stage_name)) {}

OutputFile::~OutputFile() {
  if (stage_fd_ >= 0) ::close(stage_fd_);
  if (!stage_name_.empty()) unlinkat(destination_.folder_fd, stage_name_.c_str(), 0);
  if (destination_.stream_fd >= 0) ::close(destination_.stream_fd);
  if (destination_.folder_fd >= 0) ::close(destination_.folder_fd);
}

bool OutputFile::write(const void* bytes, std::size_t count) {
  return write_all(stage_fd_, static_cast<const char*>(bytes), count) || fail(describe(errno));
}

bool OutputFile::pipe() const {
  return destination_.kind == Kind::kStream && lseek(destination_.stream_fd, 0, SEEK_CUR) < 0 &&
         errno == ESPIPE;
}

bool OutputFile::stream(const void* bytes, std::size_t count) {
  return write_all(destination_.stream_fd, static_cast<const char*>(bytes), count) ||
         fail(describe(errno));
}

bool OutputFile::commit() {
  if (!committed_) {
    switch (destination_.kind) {
    case Kind::kReplace: committed_ = replace(); break;
    case Kind::kInPlace: committed_ = rewrite_in_place() && close_stream(); break;
    case Kind::kStream:
      committed_ = (copy_all(stage_fd_, destination_.stream_fd, false) || fail(describe(errno))) &&
                   close_stream();
      break;
    }
  }
  return committed_;
}

// Records why the file could not be written; false, for the caller to return.
bool OutputFile::fail(const std::string& reason) {
  error_ = destination_.name + ": " + reason;
  return false;
}

// Closes the descriptor written through, whose close may be the first to report a failed write.
bool OutputFile::close_stream() {
  const int fd = std::exchange(destination_.stream_fd, -1);
  return ::close(fd) == 0 || errno == EINTR || fail(describe(errno));
}

// Gives the new file the old one's owner and group; false when the system refuses.
bool OutputFile::keep_owner() {
  if (destination_.uid == self().uid && destination_.gid == self().gid) return true;
  return fchown(stage_fd_, destination_.uid, destination_.gid) == 0;
}

// Gives the staging file the old file's owner and mode, a name beside the destination if it
// has none, and renames it over the destination. A nameless staging file for a new file is
// linked straight in as the destination: the link makes the name only where none is, so a
// file made there meanwhile is replaced the usual way instead. A destination that cannot be
// renamed over as it is a mount point of its own (a file bound there) is rewritten in place.
bool OutputFile::replace() {
  if (destination_.exists && destination_holds_the_content()) return true;
  if (destination_.exists) {
    if (!keep_owner())
      warning_ = destination_.name +
                 ": replaced by a new file of this user, as its owner could not be kept";
    if (destination_.mode != self().new_file_mode) fchmod(stage_fd_, destination_.mode);
  }
  const int folder = destination_.folder_fd;
  if (stage_name_.empty()) {
    if (!destination_.exists && link_stage(destination_.base)) return true;
    if (!destination_.exists && errno != EEXIST) return fail(describe(errno));
    if (!link_hidden()) return fail(describe(errno));
  }
  if (renameat(folder, stage_name_.c_str(), folder, destination_.base.c_str()) == 0) {
    stage_name_.clear();
    return true;
  }
  if (errno != EBUSY || !destination_.exists) return fail(describe(errno));
  destination_.stream_fd = open_found(folder, destination_.base, O_RDWR, destination_.found);
  if (destination_.stream_fd < 0) return fail(describe(errno));
  return rewrite_in_place() && close_stream();
}

// Whether the destination already holds exactly the staged bytes, as each output does when a
// run is made again over its own files. The file is then kept, its modification time brought
// to now as a write would, which spares the replacement: on ext4 a rename over a file sends the
// new file's data to the disk at once, most of what writing a small file costs.
bool OutputFile::destination_holds_the_content() const {
  struct stat staged;
  if (fstat(stage_fd_, &staged) != 0 || staged.st_size != destination_.size) return false;
  const int fd =
      open_found(destination_.folder_fd, destination_.base, O_RDONLY, destination_.found);
  if (fd < 0) return false;
  struct stat st;
  const bool same = fstat(fd, &st) == 0 && st.st_size == staged.st_size &&
                    same_bytes(stage_fd_, fd, staged.st_size) && futimens(fd, nullptr) == 0;
  ::close(fd);
  return same;
}

// Gives the nameless staging file the name given in the destination's folder; false with errno
// set (EEXIST: the name is taken). By its descriptor where the system allows that (the
// superuser; any user of the file's opener since Linux 6.10), else by its name under /proc,
// which costs the system a lookup of the process's descriptors, far more than the link.
bool OutputFile::link_stage(const std::string& name) const {
  const int folder = destination_.folder_fd;
  if (linkat(stage_fd_, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT) return false;
  const std::string proc = "/proc/self/fd/" + std::to_string(stage_fd_);
  return linkat(AT_FDCWD, proc.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the nameless staging file a hidden name beside the destination; false with errno set.
bool OutputFile::link_hidden() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string hidden = hidden_name(destination_.base);
    if (link_stage(hidden)) {
      stage_name_ = std::move(hidden);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Writes the content over the file's old bytes; when that fails, the old bytes are put back.
bool OutputFile::rewrite_in_place() {
  const int fd = destination_.stream_fd;
  std::string old;
  if (!read_all(fd, old)) return fail(describe(errno));
  const off_t size = lseek(stage_fd_, 0, SEEK_END);
  if (size >= 0 && copy_all(stage_fd_, fd, true) && ftruncate(fd, size) == 0) return true;
  fail(describe(errno));
  if (pwrite(fd, old.data(), old.size(), 0) != static_cast<ssize_t>(old.size()) ||
      ftruncate(fd, static_cast<off_t>(old.size())) != 0)
    error_ += "; its old content could not be put back";
  return false;
}

} // namespace melodi::kernel
