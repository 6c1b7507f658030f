// The file shims of namespace win, forwarding to the installed backend. A control calls them
// with a C++ runtime of its own, which cannot unwind ours: out of memory, a shim reports the
// failure as its result and lets no exception out.
#include "platform/kernel/kernel.h"

#include "platform/kernel/files.h"

namespace melodi::kernel {
namespace {

// Made on first use, as the file system is.
BackendSlot<Backend>& slot() {
  static BackendSlot<Backend> installed(file_system());
  return installed;
}

Backend& backend() {
  return slot().get();
}

} // namespace

Backend* install(Backend* backend) {
  return slot().install(backend);
}

} // namespace melodi::kernel

namespace win {

HFILE _lcreat(const char* lpszFileName, int16_t fnAttribute) try {
  if (lpszFileName == nullptr) return HFILE_ERROR;
  return melodi::kernel::backend().create(lpszFileName, fnAttribute);
} catch (...) {
  return HFILE_ERROR;
}

uint16_t _lwrite(HFILE hf, const char* hpvBuffer, uint16_t cbBuffer) try {
  return melodi::kernel::backend().write(hf, hpvBuffer, cbBuffer);
} catch (...) {
  return static_cast<uint16_t>(HFILE_ERROR);
}

HFILE _lclose(HFILE hf) try {
  return melodi::kernel::backend().close(hf); // 0 only when every byte written was kept
} catch (...) {
  return HFILE_ERROR;
}

} // namespace win
