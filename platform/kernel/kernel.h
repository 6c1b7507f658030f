// platform/kernel: the file functions that the system calls.
//
// Offers, in namespace win (the names and argument order the system uses):
//   HFILE, HFILE_ERROR           a file handle; HFILE_ERROR (-1) reports a failure
//   _lcreat(name, attribute)     creates the named file (attribute 0: a normal file), or empties
//                                an existing one, for writing; a handle or HFILE_ERROR.
//                                name is NUL-terminated, not null
//   _lwrite(file, bytes, count)  writes count bytes; the count written, or HFILE_ERROR as UINT
//   _lclose(file)                closes the file; 0, or HFILE_ERROR when what was written
//                                could not be kept
// and, in namespace melodi::kernel, the backend seam behind them:
//   Backend                      what the three functions forward to
//   install(backend)             installs a backend (nullptr: the default); returns the one
//                                it replaces
//   Installation                 installs a backend for the lifetime of the object
// The default backend keeps files whole (platform/kernel/output_file.h): what is written goes
// first to a staging file, which _lclose puts in place only when every write succeeded in full.
// Until then, and for good when a write failed, the named file stays as it was.
#pragma once

#include <cstdint>

#include "platform/scoped_install.h"

namespace win {

using HFILE = int16_t;
inline constexpr HFILE HFILE_ERROR = -1;

HFILE _lcreat(const char* lpszFileName, int16_t fnAttribute);
uint16_t _lwrite(HFILE hf, const char* hpvBuffer, uint16_t cbBuffer);
HFILE _lclose(HFILE hf);

} // namespace win

namespace melodi::kernel {

class Backend {
public:
  virtual ~Backend() = default;
  virtual win::HFILE create(const char* name, int16_t attribute) = 0;
  // Returns count, or HFILE_ERROR as uint16_t when not every byte could be written.
  virtual uint16_t write(win::HFILE file, const char* bytes, uint16_t count) = 0;
  virtual win::HFILE close(win::HFILE file) = 0;
};

// Installs backend for every later call (nullptr restores the default); returns the previous one.
Backend* install(Backend* backend);
using Installation = ScopedInstall<Backend, install>;

} // namespace melodi::kernel
