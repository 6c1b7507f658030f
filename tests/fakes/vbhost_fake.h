// A recording host-string backend for tests: counts the counted strings made and released, and
// fails a creation or a dereference on demand (platform/fault_switch.h); every other host operation
// goes on to the backend installed before it. Installed for the lifetime of the object.
#pragma once

#include <vector>

#include "platform/fault_switch.h"
#include "platform/vbhost/vbhost.h"

namespace melodi::test {

class VbHostFake final : public vbhost::Forwarding {
public:
  VbHostFake() : Forwarding(&vbhost::current()) {}
  VbHostFake(const VbHostFake&) = delete;
  VbHostFake& operator=(const VbHostFake&) = delete;

  FaultSwitch create_fault; // the creation gives no string
  FaultSwitch deref_fault;  // the dereference gives no bytes

  std::vector<uint16_t> created; // sizes of the strings asked for, in order
  int live = 0;                  // strings made and not yet released

  vb::HLSTR create_hlstr(const void*, uint16_t count) override {
    created.push_back(count);
    if (create_fault.fails()) return nullptr;
    ++live;
    return reinterpret_cast<vb::HLSTR>(new FakeString{std::vector<char>(count)});
  }
  char* deref_hlstr(vb::HLSTR hlstr, uint16_t* count) override {
    if (count != nullptr) *count = 0;
    if (deref_fault.fails() || hlstr == nullptr) return nullptr;
    auto& bytes = reinterpret_cast<FakeString*>(hlstr)->bytes;
    if (count != nullptr) *count = static_cast<uint16_t>(bytes.size());
    return bytes.data();
  }
  void destroy_hlstr(vb::HLSTR hlstr) override {
    --live;
    delete reinterpret_cast<FakeString*>(hlstr);
  }

private:
  struct FakeString { // stands behind the handles this fake gives out
    std::vector<char> bytes;
  };
  vbhost::Installation installed_{*this}; // last: gone first
};

} // namespace melodi::test
