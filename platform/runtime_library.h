// platform/runtime_library: the functions of a shared library opened at run time, when first
// needed, so that the programs that never use the library neither link nor load it.
//
// Offers, in namespace melodi:
//   bind(library, name, function)   points function at the function name of library (a dlopen
//                                   handle); false when the library has no such function
#pragma once

#include <dlfcn.h>

namespace melodi {

template <typename F>
bool bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

} // namespace melodi
