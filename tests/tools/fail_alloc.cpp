// fail_alloc: a library preloaded into a program (LD_PRELOAD) that makes one of its allocations
// fail, as a machine out of memory would.
//
// Settings (environment, read when the program reaches main):
//   MELODI_FAIL_ALLOC         N: the Nth call of malloc, calloc or realloc from main on returns
//                             null with errno ENOMEM; every other call is served. Unset or 0:
//                             none fails
//   MELODI_FAIL_ALLOC_REPORT  a file created at the moment the failure is injected, so a caller
//                             can tell a run that met its failure from one that ended first
//
// Allocations before main (the loader, static initialisers) are neither counted nor failed: a
// program cannot answer those. The C++ runtime's operator new calls malloc, so a failed malloc
// reaches C++ code as std::bad_alloc. The program must not be built with AddressSanitizer,
// whose allocator would sit in front of this one.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

using MainFunction = int (*)(int, char**, char**);

struct State {
  std::atomic<bool> counting{false};
  std::atomic<long> calls{0};
  long fail_at = 0;
  const char* report = nullptr;
  MainFunction main = nullptr;
};

State state;

// True for the one call that is to fail; marks the report file then. Uses no allocation.
bool fail_this_call() {
  if (!state.counting.load(std::memory_order_relaxed)) return false;
  if (state.calls.fetch_add(1, std::memory_order_relaxed) + 1 != state.fail_at) return false;
  if (state.report != nullptr) {
    const int fd = open(state.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  errno = ENOMEM;
  return true;
}

int counting_main(int argc, char** argv, char** envp) {
  const char* fail_at = std::getenv("MELODI_FAIL_ALLOC");
  state.fail_at = fail_at != nullptr ? std::strtol(fail_at, nullptr, 10) : 0;
  state.report = std::getenv("MELODI_FAIL_ALLOC_REPORT");
  state.counting.store(state.fail_at > 0, std::memory_order_relaxed);
  return state.main(argc, argv, envp);
}

} // namespace

extern "C" {

void* malloc(std::size_t size) {
  return fail_this_call() ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  return fail_this_call() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  return fail_this_call() ? nullptr : __libc_realloc(block, size);
}

// The C library's start of a program, which calls main: taken over to start counting there.
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  state.main = main;
  return start(counting_main, argc, argv, init, fini, rtld_fini, stack_end);
}
}
