// The instance's strings: each replacement destroys the old string before it makes the new
// one, and the record is fetched again after every host call.
#include "control/instance.h"

#include <algorithm>
#include <cstring>

namespace melodi::control {

void destroy_hlstr(vb::HCTL hctl, HlstrField field) {
  vb::HLSTR hlstr = deref(hctl)->*field;
  if (hlstr == nullptr) return;
  deref(hctl)->*field = nullptr;
  vb::VBDestroyHlstr(hlstr);
}

void replace_hlstr(vb::HCTL hctl, HlstrField field, const char* text, uint16_t count) {
  destroy_hlstr(hctl, field);
  vb::HLSTR hlstr = vb::VBCreateHlstr(text, count);
  deref(hctl)->*field = hlstr;
}

void replace_hlstr(vb::HCTL hctl, HlstrField field, const char* lpsz) {
  // A host string holds at most 65,535 bytes; the texts here are the control's own.
  const auto count = static_cast<uint16_t>(std::min<std::size_t>(std::strlen(lpsz), 0xFFFF));
  replace_hlstr(hctl, field, lpsz, count);
}

} // namespace melodi::control
