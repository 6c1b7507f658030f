// Temporary files: names in the user's temporary folder, created exclusively, and deleted by
// name. Each name is recorded (temp_registry.h) before its file is made and until it is deleted,
// so that the host can remove what is left on its way out, and a later process what is left by
// one that was killed.
#include "platform/kernel/tempfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/temp_registry.h"

namespace melodi::kernel {
namespace {

bool is_folder(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The name for number unique in folder; empty when it does not fit the caller's buffer.
std::string form(const char* folder, const std::string& prefix, uint16_t unique) {
  char file[16];
  std::snprintf(file, sizeof file, "~%s%04X.TMP", prefix.c_str(), unique);
  std::string name = folder;
  if (!name.ends_with('/')) name += '/';
  name += file;
  return name.size() < kTempNameSize ? name : std::string();
}

// TMPDIR when it names a folder and the name fits, else the system's temporary folder.
std::string form_in_temp(const std::string& prefix, uint16_t unique) {
  const char* tmpdir = std::getenv("TMPDIR");
  if (is_folder(tmpdir)) {
    std::string name = form(tmpdir, prefix, unique);
    if (!name.empty()) return name;
  }
  return form(P_tmpdir, prefix, unique);
}

// Creates a new file under a number not yet taken, starting from a random one; 0 on failure.
// The lock keeps a clean-up from running between a name's record and its file.
uint16_t create_unique(const std::string& prefix, std::string& name) {
  const TempLock lock;
  std::random_device seed;
  uint32_t start = seed() % 0xFFFF;
  for (uint32_t i = 0; i < 0xFFFF; ++i) {
    auto unique = static_cast<uint16_t>((start + i) % 0xFFFF + 1);
    name = form_in_temp(prefix, unique);
    if (name.empty()) return 0;
    if (temp_names().contains(name)) continue; // a file of this process's own
    if (!record_temp_name(lock, name)) return 0;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return unique;
    }
    const int error = errno;
    forget_temp_name(name);
    if (error != EEXIST) return 0;
  }
  return 0;
}

} // namespace

} // namespace melodi::kernel

namespace win {

uint16_t GetTempFileName(uint8_t, const char* lpszPrefixString, uint16_t uUnique,
                         char* lpszTempFileName) try {
  lpszTempFileName[0] = '\0';
  std::string prefix(lpszPrefixString ? lpszPrefixString : "");
  prefix.resize(std::min<std::size_t>(prefix.size(), 3));
  if (prefix.find('/') != std::string::npos) return 0;
  std::string name;
  uint16_t unique = uUnique;
  if (uUnique == 0)
    unique = melodi::kernel::create_unique(prefix, name);
  else
    name = melodi::kernel::form_in_temp(prefix, uUnique);
  if (unique == 0 || name.empty()) return 0;
  std::memcpy(lpszTempFileName, name.c_str(), name.size() + 1);
  return unique;
} catch (...) {
  return 0; // out of memory: no name, and no exception into the control that asked
}

HFILE OpenFile(const char* lpszFileName, OFSTRUCT* lpOpenBuff, uint16_t fuMode) try {
  uint16_t error = 0;
  if (fuMode != OF_DELETE || lpszFileName == nullptr)
    error = 5;
  else if (unlink(lpszFileName) != 0)
    error = errno == ENOENT ? 2 : 5;
  else
    melodi::kernel::forget_temp_name(lpszFileName);
  if (lpOpenBuff != nullptr) {
    *lpOpenBuff = OFSTRUCT{sizeof(OFSTRUCT), 1, error, {}, {}};
    if (lpszFileName != nullptr)
      std::snprintf(lpOpenBuff->szPathName, sizeof lpOpenBuff->szPathName, "%s", lpszFileName);
  }
  return error == 0 ? 1 : HFILE_ERROR;
} catch (...) {
  return HFILE_ERROR;
}

} // namespace win
