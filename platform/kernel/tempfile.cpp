// Temporary files: names in the user's private folder, created exclusively, and deleted by
// name. The private folder, not a shared one such as /tmp, so that no other user can take the
// 65,535 names of a prefix (or plant a link under one) before this user asks for one. Each name is
// recorded (temp_registry.h) before its file is made and until it is deleted, so that the host can
// remove what is left on its way out, and a later process what is left by one that was killed.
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

#include "platform/kernel/private_folder.h"
#include "platform/kernel/temp_registry.h"

namespace melodi::kernel {
namespace {

// The name for number unique in folder; empty when there is no folder or the name does not fit
// the caller's buffer.
std::string form(const std::string& folder, const std::string& prefix, uint16_t unique) {
  if (folder.empty()) return {};
  char file[16];
  std::snprintf(file, sizeof file, "~%s%04X.TMP", prefix.c_str(), unique);
  const std::string name = folder + "/" + file;
  return name.size() < kTempNameSize ? name : std::string();
}

// Creates a new file under a number not yet taken, starting from a random one; 0 on failure.
// The lock keeps a clean-up from running between a name's record and its file.
uint16_t create_unique(const std::string& prefix, std::string& name) {
  const TempLock lock;
  std::random_device seed;
  uint32_t start = seed() % 0xFFFF;
  for (uint32_t i = 0; i < 0xFFFF; ++i) {
    auto unique = static_cast<uint16_t>((start + i) % 0xFFFF + 1);
    name = form(lock.folder(), prefix, unique);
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
    name = melodi::kernel::form(melodi::kernel::private_folder().path, prefix, uUnique);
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
