// The file shims of namespace win, forwarding to the installed backend.
#include "platform/kernel/kernel.h"

#include "platform/kernel/files.h"

namespace melodi::kernel {
namespace {

Backend* current = nullptr; // nullptr: the file system

Backend& backend() {
  return current ? *current : file_system();
}

} // namespace

Backend* install(Backend* backend) {
  Backend* previous = current ? current : &file_system();
  current = backend;
  return previous;
}

} // namespace melodi::kernel

namespace win {

HFILE _lcreat(const char* lpszFileName, int16_t fnAttribute) {
  if (lpszFileName == nullptr) return HFILE_ERROR;
  return melodi::kernel::backend().create(lpszFileName, fnAttribute);
}

uint16_t _lwrite(HFILE hf, const char* hpvBuffer, uint16_t cbBuffer) {
  return melodi::kernel::backend().write(hf, hpvBuffer, cbBuffer);
}

HFILE _lclose(HFILE hf) {
  return melodi::kernel::backend().close(hf);
}

} // namespace win
