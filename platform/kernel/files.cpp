// The default file backend. A regular file is never written in place: its bytes go to a new
// hidden file in the same folder, renamed over the name once they are all written and closed,
// so that a failed write or a full disk leaves the named file as it was. Files that are not
// regular (devices, pipes) are written in place, as renaming over them would replace them.
// The new file is not synced before the rename: the rename alone makes the name hold either the
// old bytes or the new, and a file that its tune can make again is not worth a wait for the disk
// (several milliseconds, far more than the rest of a command) at every write.
#include "platform/kernel/files.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melodi::kernel {
namespace {

constexpr uint16_t kWriteError = static_cast<uint16_t>(win::HFILE_ERROR);
constexpr std::size_t kTempBaseMax = 200; // keeps the hidden name within NAME_MAX
constexpr int kTempAttempts = 100;

struct OpenFile {
  int fd = -1;
  std::string temp; // the hidden file written in the name's place; empty when in place
  std::string target;
  bool failed = false; // a write did not succeed in full
};

// The file a name stands for: an existing file reached through a symbolic link is written
// where it is, as writing through the link would.
std::string resolve(const char* name) {
  struct stat st;
  if (lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = realpath(name, nullptr);
  if (real == nullptr) return name;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// Creates a new hidden file beside target, with the mode a new file gets (0666 less the
// umask); returns its descriptor and sets temp, or returns -1.
int create_beside(const std::string& target, std::string& temp) {
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = target.substr(folder.size()).substr(0, kTempBaseMax);
  std::random_device seed;
  std::minstd_rand random(seed());
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = folder + "." + base + "." + std::to_string(random() % 1000000) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the hidden file the mode and owner of the file it replaces; false when the owner
// cannot be kept.
bool take_over(int fd, const struct stat& st) {
  if (fchmod(fd, st.st_mode & 07777) != 0) return false;
  if (st.st_uid == geteuid() && st.st_gid == getegid()) return true;
  return fchown(fd, st.st_uid, st.st_gid) == 0;
}

// Opens target for writing: beside it for a new or regular file, in place for any other.
// A folder, or an existing file that may not be written, cannot be created.
bool open_for_writing(OpenFile& file) {
  struct stat st;
  bool exists = stat(file.target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    file.fd = open(file.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return file.fd >= 0;
  }
  if (exists && access(file.target.c_str(), W_OK) != 0) return false;
  file.fd = create_beside(file.target, file.temp);
  if (file.fd < 0) return false;
  if (exists && !take_over(file.fd, st)) {
    close(file.fd);
    unlink(file.temp.c_str());
    file.temp.clear();
    file.fd = open(file.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  return file.fd >= 0;
}

// Writes all count bytes, going on after a partial write; false on an error.
bool write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

class FileSystem final : public Backend {
public:
  win::HFILE create(const char* name, int16_t) override {
    win::HFILE handle = free_handle();
    if (*name == '\0' || handle == win::HFILE_ERROR) return win::HFILE_ERROR;
    OpenFile file;
    file.target = resolve(name);
    // The record is made before the file, so that memory running out cannot lose an open file.
    auto record = open_.emplace(handle, OpenFile{}).first;
    if (!open_for_writing(file)) {
      open_.erase(record);
      return win::HFILE_ERROR;
    }
    record->second = std::move(file);
    return handle;
  }

  uint16_t write(win::HFILE handle, const char* bytes, uint16_t count) override {
    auto it = open_.find(handle);
    if (it == open_.end() || bytes == nullptr) return kWriteError;
    if (!write_all(it->second.fd, bytes, count)) {
      it->second.failed = true;
      return kWriteError;
    }
    return count;
  }

  // Keeps what was written only when every write and the close succeeded.
  win::HFILE close(win::HFILE handle) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return win::HFILE_ERROR;
    OpenFile file = std::move(it->second);
    open_.erase(it);
    bool kept = !file.failed;
    kept = ::close(file.fd) == 0 && kept;
    if (!file.temp.empty()) {
      kept = kept && rename(file.temp.c_str(), file.target.c_str()) == 0;
      if (!kept) unlink(file.temp.c_str());
    }
    return kept ? 0 : win::HFILE_ERROR;
  }

private:
  win::HFILE free_handle() const {
    for (win::HFILE h = 1; h > 0; ++h) {
      if (!open_.contains(h)) return h;
    }
    return win::HFILE_ERROR;
  }

  std::map<win::HFILE, OpenFile> open_;
};

} // namespace

Backend& file_system() {
  static FileSystem files;
  return files;
}

} // namespace melodi::kernel
