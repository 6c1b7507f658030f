// platform/vbhost: the host's counted strings, as the control calls them.
//
// Offers, in namespace vb (the names and argument order the system uses):
//   HLSTR                        handle of a host-owned counted string; nullptr is no string
//   VBCreateHlstr(bytes, count)  a new string of count bytes copied from bytes, or left for
//                                the caller to fill when bytes is null; nullptr when out of memory
//   VBDerefHlstr(hlstr)          the string's bytes, valid until it is destroyed; nullptr for
//                                no string
//   VBDestroyHlstr(hlstr)        releases the string; nullptr is ignored
// and, in namespace melodi::vbhost, the backend seam behind them:
//   Backend                      what the three functions forward to
//   install(backend)             installs a backend (nullptr: the default, on the heap);
//                                returns the one it replaces
#pragma once

#include <cstdint>

namespace vb {

struct HlstrData; // the string's record, known only to the backend that made it
using HLSTR = HlstrData*;

HLSTR VBCreateHlstr(const void* pb, uint16_t cbLen);
char* VBDerefHlstr(HLSTR hlstr);
void VBDestroyHlstr(HLSTR hlstr);

} // namespace vb

namespace melodi::vbhost {

class Backend {
public:
  virtual ~Backend() = default;
  virtual vb::HLSTR create_hlstr(const void* bytes, uint16_t count) = 0;
  virtual char* deref_hlstr(vb::HLSTR hlstr) = 0;
  virtual void destroy_hlstr(vb::HLSTR hlstr) = 0;
};

// Installs backend for every later call (nullptr restores the default); returns the previous one.
Backend* install(Backend* backend);

} // namespace melodi::vbhost
