// Shared libraries through the dynamic loader. RTLD_NODELETE keeps a library's code mapped once
// its handle is given back: the window classes a control library registers outlive the host
// that loaded it, and a process-wide library's static handle is given back at exit while
// other threads may still run its code.
#include "platform/runtime_library.h"

#include <dlfcn.h>

namespace melodi {

RuntimeLibrary::RuntimeLibrary(const std::string& name, std::initializer_list<Symbol> symbols)
    : handle_(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : name + ": cannot be loaded";
    return;
  }
  for (const Symbol& symbol : symbols) {
    void* found = address(symbol.name());
    if (found == nullptr) {
      error_ = name + ": symbol " + symbol.name() + " missing";
      close();
      return;
    }
    symbol.assign(found);
  }
}

RuntimeLibrary::RuntimeLibrary(RuntimeLibrary&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_)) {
  other.handle_ = nullptr;
}

RuntimeLibrary::~RuntimeLibrary() {
  close();
}

void RuntimeLibrary::close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* RuntimeLibrary::address(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

} // namespace melodi
