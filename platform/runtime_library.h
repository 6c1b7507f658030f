// platform/runtime_library: a shared library opened at run time, when first needed, so that the
// programs that never use the library neither link nor load it.
//
// Offers, in namespace melodi:
//   Symbol                          the name of a function and the pointer to point at it (a
//                                   FunctionPointer, of the library's own signature)
//   RuntimeLibrary(name, symbols)   opens name through the dynamic loader (RTLD_NOW, RTLD_LOCAL,
//                                   its code kept mapped until the process ends) and points every
//                                   pointer of symbols at its function
//   loaded()                        the library opened and has every function of symbols
//   error()                         why not (empty when loaded): the loader's own reason, as
//                                   "libx.so.1: cannot open shared object file: ...", or
//                                   "libx.so.1: symbol f missing"
//   handle()                        the loader's handle while loaded, else null
//   find<F>(name)                   a function the library may lack: its address, or null
// Destroying the object gives the handle back to the loader; the library's code stays mapped.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>

namespace melodi {

template <typename F>
concept FunctionPointer = std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>;

class Symbol {
public:
  template <FunctionPointer F>
  Symbol(const char* name, F& function)
      : name_(name), target_(&function), assign_([](void* target, void* address) {
          *static_cast<F*>(target) = reinterpret_cast<F>(address);
        }) {}

  const char* name() const { return name_; }
  void assign(void* address) const { assign_(target_, address); }

private:
  const char* name_;
  void* target_;
  void (*assign_)(void* target, void* address);
};

class RuntimeLibrary {
public:
  explicit RuntimeLibrary(const std::string& name, std::initializer_list<Symbol> symbols = {});
  ~RuntimeLibrary();
  RuntimeLibrary(RuntimeLibrary&& other) noexcept;
  RuntimeLibrary& operator=(RuntimeLibrary&&) = delete;
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* handle() const { return handle_; }
  template <typename F>
  F find(const char* name) const {
    return reinterpret_cast<F>(address(name));
  }

private:
  void* address(const char* name) const;
  void close();

  void* handle_;
  std::string error_;
};

} // namespace melodi
