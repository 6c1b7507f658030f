// The record of this process's temporary files, and the clean-up of what processes that are gone
// left.
#include "platform/kernel/temp_registry.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/private_folder.h"

namespace melodi::kernel {
namespace {

constexpr const char* kRecordPrefix = "temp-";

// This process's record: open and held while names are recorded in it.
struct Record {
  int fd = -1;
  std::string path;
  pid_t owner = 0; // the process that made it: a child made by fork has a record of its own
  std::set<std::string> names;
};

Record& record() {
  static Record state;
  return state;
}

// A child made by fork shares its parent's record and lock: it leaves both to the parent (its
// close releases nothing while the parent holds the descriptor) and starts with none.
void leave_inherited_record() {
  Record& r = record();
  if (r.fd < 0 || r.owner == getpid()) return;
  close(r.fd);
  r = Record{};
}

// The names a record holds: its "+" entries less its later "-" ones. An entry without its NUL was
// cut short by its writer's end and is left out.
std::set<std::string> read_names(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  std::set<std::string> names;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
    if (end == begin) continue;
    std::string name = text.substr(begin + 1, end - begin - 1);
    if (text[begin] == '+') names.insert(std::move(name));
    if (text[begin] == '-') names.erase(name);
  }
  return names;
}

// Deletes name when it is a regular file of this user's.
void delete_own_file(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
    unlink(name.c_str());
}

// With the folder's lock held: deletes the files that the records of processes that are gone
// hold and no live record holds, then those records.
void remove_leftovers(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::set<std::string> live, left;
  std::vector<std::string> records;
  while (const dirent* entry = readdir(dir)) {
    if (!std::string_view(entry->d_name).starts_with(kRecordPrefix)) continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const bool gone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    (gone ? left : live).merge(read_names(fd));
    if (gone) records.push_back(path);
    close(fd);
  }
  closedir(dir);
  for (const std::string& name : left)
    if (!live.contains(name)) delete_own_file(name);
  for (const std::string& path : records)
    unlink(path.c_str());
}

// Removes what is left over, then makes this process's record and holds it.
bool open_record(const std::string& folder) {
  remove_leftovers(folder);
  std::string path = folder + "/" + kRecordPrefix + std::to_string(getpid()) + ".XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    unlink(path.c_str());
    close(fd);
    return false;
  }
  record() = Record{fd, path, getpid(), {}};
  return true;
}

// Appends an entry for name, made absolute: a clean-up may run in another working folder.
bool append(char sign, const std::string& name) {
  std::error_code error;
  const std::string entry = sign + std::filesystem::absolute(name, error).string() + '\0';
  if (error) return false;
  return write(record().fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
}

} // namespace

TempLock::TempLock() {
  const PrivateFolder folder = private_folder();
  if (folder.path.empty()) return;
  const int fd = open_own_file(folder.path + "/temp.lock");
  if (fd < 0) return;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return;
    }
  }
  fd_ = fd;
  folder_ = folder.path;
}

TempLock::~TempLock() {
  if (fd_ >= 0) close(fd_); // gives the lock back
}

bool record_temp_name(const TempLock& lock, const std::string& name) {
  leave_inherited_record();
  if (!lock.held() || (record().fd < 0 && !open_record(lock.folder()))) return false;
  if (!append('+', name)) return false;
  record().names.insert(name);
  return true;
}

void forget_temp_name(const std::string& name) {
  leave_inherited_record();
  Record& r = record();
  if (r.names.erase(name) == 0) return;
  if (!r.names.empty()) {
    (void)append('-', name); // should this fail, the name stays listed: its file is gone, and
                             // one made again under it is listed by its maker
    return;
  }
  unlink(r.path.c_str());
  close(r.fd);
  r = Record{};
}

const std::set<std::string>& temp_names() {
  leave_inherited_record();
  return record().names;
}

} // namespace melodi::kernel
