// cli/out_of_memory: a terminate handler that tells a std::bad_alloc from any other cause.
#include "cli/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "cli/commands.h"

namespace melodi::cli {
namespace {

[[noreturn]] void on_terminate() {
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      // Through stdio, which needs no memory; what is still buffered on standard output is
      // dropped, as it may be a part of a result.
      std::fputs("melodi: error: out of memory\n", stderr);
      std::_Exit(kExitError);
    } catch (...) {
    }
  }
  std::abort();
}

} // namespace

void end_cleanly_when_memory_runs_out() {
  std::set_terminate(on_terminate);
}

} // namespace melodi::cli
