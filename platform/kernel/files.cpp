// The default file backend: every file is an OutputFile, so a file is replaced whole or kept as
// it was, and a name standing for a descriptor, a device or a pipe is written as such.
#include "platform/kernel/files.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/kernel/output_file.h"

namespace melodi::kernel {
namespace {

constexpr uint16_t kWriteError = static_cast<uint16_t>(win::HFILE_ERROR);

struct OpenFile {
  std::unique_ptr<OutputFile> file;
  bool failed = false; // a write did not succeed in full
};

class FileSystem final : public Backend {
public:
  win::HFILE create(const char* name, int16_t) override {
    const win::HFILE handle = free_handle();
    if (handle == win::HFILE_ERROR) return win::HFILE_ERROR;
    std::string error;
    std::unique_ptr<OutputFile> file = OutputFile::open(name, error);
    if (file == nullptr) {
      report_.error = std::move(error);
      return win::HFILE_ERROR;
    }
    open_.emplace(handle, OpenFile{std::move(file)});
    return handle;
  }

  uint16_t write(win::HFILE handle, const char* bytes, uint16_t count) override {
    auto it = open_.find(handle);
    if (it == open_.end() || bytes == nullptr) return kWriteError;
    if (!it->second.file->write(bytes, count)) {
      if (!it->second.failed) report_.error = it->second.file->error();
      it->second.failed = true;
      return kWriteError;
    }
    return count;
  }

  // Keeps what was written only when every write succeeded and the content could be put in place.
  win::HFILE close(win::HFILE handle) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return win::HFILE_ERROR;
    OpenFile file = std::move(it->second);
    open_.erase(it);
    if (file.failed) return win::HFILE_ERROR;
    if (!file.file->commit()) {
      report_.error = file.file->error();
      return win::HFILE_ERROR;
    }
    if (!file.file->warning().empty()) report_.warnings.push_back(file.file->warning());
    return 0;
  }

  FileReport take_report() { return std::exchange(report_, {}); }

private:
  win::HFILE free_handle() const {
    for (win::HFILE h = 1; h > 0; ++h) {
      if (!open_.contains(h)) return h;
    }
    return win::HFILE_ERROR;
  }

  std::map<win::HFILE, OpenFile> open_;
  FileReport report_;
};

FileSystem& files() {
  static FileSystem backend;
  return backend;
}

} // namespace

Backend& file_system() {
  return files();
}

FileReport take_file_report() {
  return files().take_report();
}

} // namespace melodi::kernel
