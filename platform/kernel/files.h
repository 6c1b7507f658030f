// platform/kernel/files: the default file backend, on the POSIX file system.
//
// Offers, in namespace melodi::kernel:
//   file_system()   the backend that keeps files whole (see kernel.h); lives for the program
#pragma once

#include "platform/kernel/kernel.h"

namespace melodi::kernel {

Backend& file_system();

} // namespace melodi::kernel
