// platform/kernel/files: the default file backend, on the POSIX file system.
//
// Offers, in namespace melodi::kernel:
//   file_system()        the backend that keeps files whole (see output_file.h); lives for the
//                        program
//   FileReport           what the host should tell its user about the files written: the
//                        reason of the last failure ("NAME: reason"; empty when none), and
//                        warnings (a replaced file that could not keep its owner)
//   take_file_report()   the report gathered since the last call, which starts a new one
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace melodi::kernel {

struct FileReport {
  std::string error;
  std::vector<std::string> warnings;
};

Backend& file_system();
FileReport take_file_report();

} // namespace melodi::kernel
