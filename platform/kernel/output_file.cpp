// Files written whole. The content goes first to a staging file; only commit touches the
// destination, so a failure before it (a full disk, a file-size limit, a signal) leaves the
// destination as it was. The staging file has no name where the system allows it (O_TMPFILE),
// so that even a killed process leaves nothing; a replaced file gets its name by a link made at
// commit and renamed over the destination at once.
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melodi::kernel {
namespace {

constexpr int kMaxLinks = 40;               // as the system's own limit on links followed
constexpr std::size_t kHiddenBaseMax = 200; // keeps a hidden name within NAME_MAX
constexpr int kNameAttempts = 100;
constexpr std::size_t kCopyBlock = 64 * 1024;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  return path.substr(folder_of(path).size()).substr(0, kHiddenBaseMax);
}

// The descriptor a name such as /dev/stdout or /dev/fd/3 stands for; -1 for any other name.
int named_descriptor(std::string_view name) {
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

// Follows symbolic links from path to the name they end at, which may not exist (found false)
// or is described by st; false with errno set on a loop or an unreadable link.
bool follow_links(std::string& path, struct stat& st, bool& found) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    found = lstat(path.c_str(), &st) == 0;
    if (!found) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    std::string to(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), to.data(), to.size());
    if (length < 0) return false;
    to.resize(static_cast<std::size_t>(length));
    path = to.starts_with('/') ? to : folder_of(path) + to;
  }
  errno = ELOOP;
  return false;
}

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

// Whether this process may write the file st describes: its owner's write bit for a file of
// its own, else what the system says (groups, access lists).
bool may_write(const std::string& path, const struct stat& st) {
  if (st.st_uid != self().uid || self().uid == 0) return access(path.c_str(), W_OK) == 0;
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

// A name for a hidden file beside target, likely free.
std::string hidden_name(const std::string& target) {
  return folder_of(target) + "." + base_of(target) + "." + random_suffix() + ".tmp";
}

// A hidden file beside target, made with the mode a new file gets; sets name, or returns -1.
int create_hidden(const std::string& target, std::string& name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = hidden_name(target);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A file with no name in folder; -1 with errno, EOPNOTSUPP when the folder's file system makes
// none (which older kernels say as EISDIR).
int open_nameless(const std::string& folder, mode_t mode) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0 && errno == EISDIR) errno = EOPNOTSUPP;
  return fd;
}

// The staging file of a replacement, in target's folder: nameless where the system can link
// it in later, else hidden (name set). -1 with errno when the folder takes no new file.
int stage_beside(const std::string& target, std::string& name) {
  if (proc_fds_available()) {
    const int fd = open_nameless(folder_of(target).empty() ? "." : folder_of(target), 0666);
    if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  }
  return create_hidden(target, name);
}

// A nameless staging file in the temporary folder, for content copied elsewhere at commit.
int stage_apart() {
  const char* tmpdir = std::getenv("TMPDIR");
  struct stat st;
  const std::string folder =
      tmpdir != nullptr && *tmpdir == '/' && stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode) ? tmpdir
                                                                                           : "/tmp";
  const int fd = open_nameless(folder, 0600);
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  std::string name = folder + "/.melodi-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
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

// A FIFO opened for writing only when a reader has it open: otherwise the open would wait for
// one for ever.
int open_fifo(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Fills d from st, what lies at d.target (links already followed); false with errno set.
bool classify(OutputFile::Destination& d, const struct stat& st) {
  if (S_ISREG(st.st_mode)) {
    d.exists = true;
    d.mode = st.st_mode & 07777;
    d.size = st.st_size;
    d.uid = st.st_uid;
    d.gid = st.st_gid;
    return may_write(d.target, st);
  }
  d.kind = OutputFile::Kind::kStream;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    d.stream_fd = ::open(d.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  else if (S_ISFIFO(st.st_mode))
    d.stream_fd = open_fifo(d.target);
  else
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return d.stream_fd >= 0;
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
  return std::strerror(error);
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& name, std::string& error) {
  Destination d;
  d.name = name;
  const auto failed = [&] {
    error = name + ": " + describe(errno);
    if (d.stream_fd >= 0) ::close(d.stream_fd);
    return nullptr;
  };
  if (name.empty()) {
    errno = ENOENT;
    return failed();
  }
  std::string stage_name;
  int stage = -1;
  if (const int named = named_descriptor(name); named >= 0) {
    d.kind = Kind::kStream;
    d.stream_fd = open_named_descriptor(named);
    if (d.stream_fd < 0) return failed();
  } else {
    d.target = name;
    struct stat st;
    bool found = false;
    if (!follow_links(d.target, st, found) || (found && !classify(d, st))) return failed();
  }
  if (d.kind == Kind::kReplace) {
    stage = stage_beside(d.target, stage_name);
    // A folder that takes no new file leaves only the file itself to write.
    if (stage < 0 && d.exists && (errno == EACCES || errno == EPERM)) {
      d.kind = Kind::kInPlace;
      d.stream_fd = ::open(d.target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (d.stream_fd < 0) return failed();
    }
  }
  if (d.kind != Kind::kReplace) stage = stage_apart();
  if (stage < 0) return failed();
  return std::unique_ptr<OutputFile>(new OutputFile(std::move(d), stage, std::move(stage_name)));
}

OutputFile::OutputFile(Destination destination, int stage_fd, std::string stage_name)
    : destination_(std::move(destination)), stage_fd_(stage_fd),
      stage_name_(std::move(stage_name)) {}

OutputFile::~OutputFile() {
  ::close(stage_fd_);
  if (!stage_name_.empty()) unlink(stage_name_.c_str());
  if (destination_.stream_fd >= 0) ::close(destination_.stream_fd);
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
    case Kind::kInPlace: committed_ = rewrite_in_place(); break;
    case Kind::kStream:
      committed_ = copy_all(stage_fd_, destination_.stream_fd, false) || fail(describe(errno));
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

// Gives the new file the old one's owner and group; false when the system refuses.
bool OutputFile::keep_owner() {
  if (destination_.uid == self().uid && destination_.gid == self().gid) return true;
  return fchown(stage_fd_, destination_.uid, destination_.gid) == 0;
}

// Gives the staging file the old file's owner and mode, a name beside the destination if it
// has none, and renames it over the destination. A nameless staging file for a new file is
// linked straight in as the destination: the link makes the name only where none is, so a
// file made there meanwhile is replaced the usual way instead.
bool OutputFile::replace() {
  if (destination_.exists && destination_holds_the_content()) return true;
  if (destination_.exists) {
    if (!keep_owner())
      warning_ = destination_.name +
                 ": replaced by a new file of this user, as its owner could not be kept";
    if (destination_.mode != self().new_file_mode) fchmod(stage_fd_, destination_.mode);
  }
  if (stage_name_.empty()) {
    if (!destination_.exists && link_stage(destination_.target)) return true;
    if (!destination_.exists && errno != EEXIST) return fail(describe(errno));
    if (!link_hidden()) return fail(describe(errno));
  }
  if (rename(stage_name_.c_str(), destination_.target.c_str()) != 0) return fail(describe(errno));
  stage_name_.clear();
  return true;
}

// Whether the destination already holds exactly the staged bytes, as each output does when a
// run is made again over its own files. The file is then kept, its modification time brought
// to now as a write would, which spares the replacement: on ext4 a rename over a file sends the
// new file's data to the disk at once, most of what writing a small file costs.
bool OutputFile::destination_holds_the_content() const {
  struct stat staged;
  if (fstat(stage_fd_, &staged) != 0 || staged.st_size != destination_.size) return false;
  const int fd = ::open(destination_.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == staged.st_size &&
                    same_bytes(stage_fd_, fd, staged.st_size) && futimens(fd, nullptr) == 0;
  ::close(fd);
  return same;
}

// Gives the nameless staging file the name given; false with errno set (EEXIST: the name is
// taken). By its descriptor where the system allows that (the superuser; any user of the file's
// opener since Linux 6.10), else by its name under /proc, which costs the system a lookup of the
// process's descriptors, far more than the link.
bool OutputFile::link_stage(const std::string& name) const {
  if (linkat(stage_fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT) return false;
  const std::string proc = "/proc/self/fd/" + std::to_string(stage_fd_);
  return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives the nameless staging file a hidden name beside the destination; false with errno set.
bool OutputFile::link_hidden() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string hidden = hidden_name(destination_.target);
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
