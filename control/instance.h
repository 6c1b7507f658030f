// control/instance: reaching an instance's record, its Tune record and its strings.
//
// Offers, in namespace melodi::control:
//   deref(hctl)                the instance record; valid until the next host call, so fetched
//                              again after each. hctl names a live instance (not null)
//   TuneLock(hctl)             locks the instance's Tune record for the lifetime of the object;
//                              get() is null when the instance has no record
//   replace_hlstr(hctl, field, text, count)
//                              destroys the counted string in field (if any) and puts there a
//                              new one holding count bytes of text (null when it could not be
//                              made); text may be null only with count 0
//   replace_hlstr(hctl, field, lpsz)   the same with a C string, without its terminator
//   destroy_hlstr(hctl, field) destroys the string in field (if any) and clears the field
// Everything runs on the host's thread.
#pragma once

#include <cstdint>

#include "control/melodi.h"

namespace melodi::control {

inline tagMelodi$* deref(vb::HCTL hctl) {
  return static_cast<tagMelodi$*>(vb::VBDerefControl(hctl));
}

class TuneLock {
public:
  explicit TuneLock(vb::HCTL hctl)
      : hgbl_(deref(hctl)->hgblTune), tune_(static_cast<Tune*>(win::GlobalLock(hgbl_))) {}
  ~TuneLock() {
    if (tune_ != nullptr) win::GlobalUnlock(hgbl_);
  }
  TuneLock(const TuneLock&) = delete;
  TuneLock& operator=(const TuneLock&) = delete;

  Tune* get() const { return tune_; }

private:
  win::HGLOBAL hgbl_;
  Tune* tune_;
};

using HlstrField = vb::HLSTR tagMelodi$::*;

void destroy_hlstr(vb::HCTL hctl, HlstrField field);
void replace_hlstr(vb::HCTL hctl, HlstrField field, const char* text, uint16_t count);
void replace_hlstr(vb::HCTL hctl, HlstrField field, const char* lpsz);

} // namespace melodi::control
