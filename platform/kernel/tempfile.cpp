// Temporary files: names in the user's temporary folder, created exclusively, and deleted by
// name. The files created are remembered until deleted, so that the host can remove what is
// left on its way out.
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

namespace melodi::kernel {
namespace {

std::set<std::string>& created() {
  static std::set<std::string> names;
  return names;
}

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
uint16_t create_unique(const std::string& prefix, std::string& name) {
  std::random_device seed;
  uint32_t start = seed() % 0xFFFF;
  for (uint32_t i = 0; i < 0xFFFF; ++i) {
    auto unique = static_cast<uint16_t>((start + i) % 0xFFFF + 1);
    name = form_in_temp(prefix, unique);
    if (name.empty()) return 0;
    // Remembered before it exists, so that no file outlives a record that could not be made.
    const auto [record, added] = created().insert(name);
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return unique;
    }
    const int why = errno;
    if (added) created().erase(record);
    if (why != EEXIST) return 0;
  }
  return 0;
}

} // namespace

void remove_temp_files() {
  for (const std::string& name : created())
    unlink(name.c_str());
  created().clear();
}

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
    melodi::kernel::created().erase(lpszFileName);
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
