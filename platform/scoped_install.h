// platform/scoped_install: where a platform family keeps its installed backend.
//
// Offers:
//   BackendSlot<Backend>              the backend in use, a default one until another is
//                                     installed; install(nullptr) puts the default back
//   ScopedInstall<Backend, Install>   installs the backend given at construction with Install
//                                     (which returns the one it replaces) and puts the previous
//                                     one back when destroyed; neither copied nor moved
#pragma once

namespace melodi {

template <class Backend>
class BackendSlot {
public:
  // constexpr: the slot is set before any constructor of another file can reach it
  constexpr explicit BackendSlot(Backend& fallback) : fallback_(fallback), current_(&fallback) {}
  BackendSlot(const BackendSlot&) = delete;
  BackendSlot& operator=(const BackendSlot&) = delete;

  Backend& get() const { return *current_; }

  // Returns the backend it replaces.
  Backend* install(Backend* backend) {
    Backend* previous = current_;
    current_ = backend ? backend : &fallback_;
    return previous;
  }

private:
  Backend& fallback_;
  Backend* current_;
};

template <class Backend, Backend* (*Install)(Backend*)>
class ScopedInstall {
public:
  explicit ScopedInstall(Backend& backend) : previous_(Install(&backend)) {}
  ~ScopedInstall() { Install(previous_); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
  Backend* previous_;
};

} // namespace melodi
