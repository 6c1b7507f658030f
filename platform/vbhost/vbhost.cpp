// The host-string shims of namespace vb and the default backend, which keeps each string in
// a block of its own on the heap.
#include "platform/vbhost/vbhost.h"

#include <cstring>
#include <memory>
#include <new>

namespace vb {

struct HlstrData {
  uint16_t count;
  std::unique_ptr<char[]> bytes;
};

} // namespace vb

namespace melodi::vbhost {
namespace {

class HeapStrings final : public Backend {
public:
  vb::HLSTR create_hlstr(const void* bytes, uint16_t count) override {
    auto* hlstr = new (std::nothrow) vb::HlstrData{count, nullptr};
    if (hlstr == nullptr) return nullptr;
    hlstr->bytes.reset(new (std::nothrow) char[count == 0 ? 1 : count]);
    if (hlstr->bytes == nullptr) {
      delete hlstr;
      return nullptr;
    }
    if (bytes != nullptr) std::memcpy(hlstr->bytes.get(), bytes, count);
    return hlstr;
  }
  char* deref_hlstr(vb::HLSTR hlstr) override {
    return hlstr == nullptr ? nullptr : hlstr->bytes.get();
  }
  void destroy_hlstr(vb::HLSTR hlstr) override { delete hlstr; }
};

HeapStrings heap_strings;
Backend* current = &heap_strings;

Backend& backend() {
  return *current;
}

} // namespace

Backend* install(Backend* backend) {
  Backend* previous = current;
  current = backend ? backend : &heap_strings;
  return previous;
}

} // namespace melodi::vbhost

namespace vb {

HLSTR VBCreateHlstr(const void* pb, uint16_t cbLen) {
  return melodi::vbhost::backend().create_hlstr(pb, cbLen);
}

char* VBDerefHlstr(HLSTR hlstr) {
  return melodi::vbhost::backend().deref_hlstr(hlstr);
}

void VBDestroyHlstr(HLSTR hlstr) {
  if (hlstr != nullptr) melodi::vbhost::backend().destroy_hlstr(hlstr);
}

} // namespace vb
