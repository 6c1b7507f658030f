// platform/kernel/tempfile: temporary file names, and deleting a file by name.
//
// Offers, in namespace win (the names, values and argument order the system uses):
//   OFSTRUCT, OF_DELETE (0x0200)   what OpenFile reports, and its one mode here
//   GetTempFileName(drive, prefix, unique, name)
//                                  writes into name (144 bytes, NUL-terminated) a path in the
//                                  user's private folder (private_folder.h), where no other
//                                  user can plant a name: "~", the first three characters of
//                                  prefix, the unique number in four hex digits and ".TMP".
//                                  With unique 0 it picks a number that gives a new file,
//                                  records the name there and creates that file empty,
//                                  readable and writable by its owner only; else it only forms
//                                  the name. Returns the number used, or 0 (name left empty)
//                                  when the private folder cannot be had, no file could be
//                                  created or recorded, the path does not fit or prefix holds a
//                                  "/". drive is not used; prefix may be null; name is not null.
//                                  A file whose process ended without deleting it (killed) is
//                                  deleted by a later GetTempFileName of another process, never
//                                  while its own process lives
//   OpenFile(name, info, OF_DELETE)
//                                  deletes the named file: 1, or HFILE_ERROR when it cannot be
//                                  deleted; any other mode is refused with HFILE_ERROR. info
//                                  (may be null) gets nErrCode (0, 2 no such file, 5 refused)
//                                  and the name, cut to 127 characters
// and, in namespace melodi::kernel:
//   kTempNameSize                  144, the size of GetTempFileName's buffer
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/kernel.h"

namespace win {

inline constexpr uint16_t OF_DELETE = 0x0200;

struct OFSTRUCT {
  uint8_t cBytes;
  uint8_t fFixedDisk;
  uint16_t nErrCode;
  uint8_t reserved[4];
  char szPathName[128];
};

uint16_t GetTempFileName(uint8_t bDriveLetter, const char* lpszPrefixString, uint16_t uUnique,
                         char* lpszTempFileName);
HFILE OpenFile(const char* lpszFileName, OFSTRUCT* lpOpenBuff, uint16_t fuMode);

} // namespace win

namespace melodi::kernel {

inline constexpr std::size_t kTempNameSize = 144;

} // namespace melodi::kernel
