// platform/vbhost/strings: the host's strings, each behind a handle that is never reused.
//
// Offers, in namespace melodi::vbhost:
//   StringStore                     owns HSZ and HLSTR strings:
//     create_hsz(text)              a copy of text (null: empty); nullptr when creation fails
//     create_hlstr(bytes, count)    count bytes copied from bytes (null: zero bytes to fill)
//     hsz_text(hsz)                 the NUL-terminated text; nullptr for no or an unknown handle
//     hlstr_bytes(hlstr, count)     the bytes and their count (count may be null); nullptr and
//                                   0 for no or an unknown handle
//     lock_hsz(hsz), unlock_hsz(hsz)   count locks; hsz_locks(hsz) the count now held
//     destroy_hsz, destroy_hlstr    release; nullptr, unknown and already released handles are
//                                   ignored, so a stale handle can never free another's string
//     live()                        strings made and not yet released
//     refused()                     creations that failed, for want of memory or injected
//     create_fault                  fault switch (platform/fault_switch.h) of the creations
//   StringKeeper                    a Backend whose string operations a StringStore of its own
//                                   (strings()) serves; the class deriving from it gives the rest
// A string's bytes stay where they are until it is released. Handles are numbers that no
// pointer arithmetic may touch; HSZ and HLSTR share one sequence, so one kind given as the
// other is unknown.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/fault_switch.h"
#include "platform/vbhost/vbapi.h"
#include "platform/vbhost/vbhost.h"

namespace melodi::vbhost {

class StringStore {
public:
  vb::HSZ create_hsz(const char* text);
  vb::HLSTR create_hlstr(const void* bytes, uint16_t count);
  char* hsz_text(vb::HSZ hsz);
  char* hlstr_bytes(vb::HLSTR hlstr, uint16_t* count);
  char* lock_hsz(vb::HSZ hsz);
  void unlock_hsz(vb::HSZ hsz);
  int hsz_locks(vb::HSZ hsz) const;
  void destroy_hsz(vb::HSZ hsz);
  void destroy_hlstr(vb::HLSTR hlstr);
  int live() const { return static_cast<int>(hsz_.size() + hlstr_.size()); }
  int refused() const { return refused_; }
  FaultSwitch create_fault;

private:
  struct Text {
    std::string bytes;
    int locks = 0;
  };
  bool next_fails();
  uintptr_t next_id() { return ++last_id_; }

  std::map<uintptr_t, Text> hsz_;
  std::map<uintptr_t, std::string> hlstr_;
  uintptr_t last_id_ = 0x10000;
  int refused_ = 0;
};

class StringKeeper : public Backend {
public:
  StringStore& strings() { return strings_; }

  vb::HSZ create_hsz(vb::HCTL, const char* text) override { return strings_.create_hsz(text); }
  void destroy_hsz(vb::HSZ hsz) override { strings_.destroy_hsz(hsz); }
  char* deref_hsz(vb::HSZ hsz) override { return strings_.hsz_text(hsz); }
  char* lock_hsz(vb::HSZ hsz) override { return strings_.lock_hsz(hsz); }
  void unlock_hsz(vb::HSZ hsz) override { strings_.unlock_hsz(hsz); }
  vb::HLSTR create_hlstr(const void* bytes, uint16_t count) override {
    return strings_.create_hlstr(bytes, count);
  }
  char* deref_hlstr(vb::HLSTR hlstr, uint16_t* count) override {
    return strings_.hlstr_bytes(hlstr, count);
  }
  void destroy_hlstr(vb::HLSTR hlstr) override { strings_.destroy_hlstr(hlstr); }

protected:
  StringStore strings_;
};

} // namespace melodi::vbhost
