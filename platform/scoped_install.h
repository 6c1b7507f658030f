// platform/scoped_install: a backend installed for the lifetime of an object.
//
// Offers:
//   ScopedInstall<Backend, Install>   installs the backend given at construction with Install
//                                     (which returns the one it replaces) and puts the previous
//                                     one back when destroyed; neither copied nor moved
#pragma once

namespace melodi {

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
