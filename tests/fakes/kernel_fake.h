// A recording file backend for tests: keeps files in memory, records every call in order, and
// fails a call of a kind on demand (platform/fault_switch.h). Like the real backend, it keeps a
// file only when every write to it succeeded in full. Installed for the lifetime of the object.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/fault_switch.h"
#include "platform/kernel/kernel.h"

namespace melodi::test {

class KernelFake final : public kernel::Backend {
public:
  KernelFake() = default;
  KernelFake(const KernelFake&) = delete;
  KernelFake& operator=(const KernelFake&) = delete;

  FaultSwitch create_fault;
  FaultSwitch write_fault;       // the write returns HFILE_ERROR and writes nothing
  FaultSwitch short_write_fault; // the write keeps only half of the bytes and says so
  FaultSwitch close_fault;

  std::vector<std::string> calls;           // "create NAME", "write N", "close"
  std::map<std::string, std::string> files; // what closed files hold

  win::HFILE create(const char* name, int16_t) override {
    calls.push_back(std::string("create ") + name);
    if (create_fault.fails()) return win::HFILE_ERROR;
    open_[++last_handle_] = {name, "", false};
    return last_handle_;
  }

  uint16_t write(win::HFILE file, const char* bytes, uint16_t count) override {
    calls.push_back("write " + std::to_string(count));
    auto it = open_.find(file);
    if (it == open_.end()) return kWriteError;
    const bool fails = write_fault.fails(), comes_short = short_write_fault.fails();
    if (fails) {
      it->second.failed = true;
      return kWriteError;
    }
    if (comes_short) {
      count /= 2;
      it->second.failed = true;
    }
    it->second.content.append(bytes, count);
    return count;
  }

  win::HFILE close(win::HFILE file) override {
    calls.push_back("close");
    auto it = open_.find(file);
    if (it == open_.end()) return win::HFILE_ERROR;
    OpenFile closed = it->second;
    open_.erase(it);
    if (close_fault.fails() || closed.failed) return win::HFILE_ERROR;
    files[closed.name] = closed.content;
    return 0;
  }

  std::size_t open_files() const { return open_.size(); }

private:
  static constexpr uint16_t kWriteError = static_cast<uint16_t>(win::HFILE_ERROR);
  struct OpenFile {
    std::string name;
    std::string content;
    bool failed = false;
  };
  std::map<win::HFILE, OpenFile> open_;
  win::HFILE last_handle_ = 0;
  kernel::Installation installed_{*this}; // last: gone first
};

} // namespace melodi::test
