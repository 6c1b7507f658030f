// Control libraries through the dynamic loader. A library is opened with RTLD_NODELETE: the
// window classes it registers itself (a popup's, for one) outlive the host that loaded it, and
// their procedures must stay where they are.
#include "platform/vbhost/library.h"

#include <dlfcn.h>

#include <map>

namespace melodi::vbhost {
namespace {

// One module handle per library image, so that a library opened again is the same module.
win::HINSTANCE module_of(void* handle) {
  static std::map<void*, win::HINSTANCE> modules;
  static win::HINSTANCE last = 0x1F00;
  auto [it, added] = modules.emplace(handle, 0);
  if (added) it->second = ++last;
  return it->second;
}

template <typename Proc>
Proc entry(void* handle, const char* name) {
  return reinterpret_cast<Proc>(dlsym(handle, name));
}

} // namespace

std::unique_ptr<Library> open_library(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "cannot load " + path;
    return nullptr;
  }
  return std::make_unique<Library>(Library{handle,
                                           module_of(handle),
                                           entry<vb::LIBMAINPROC>(handle, "LibMain"),
                                           entry<vb::VBINITCCPROC>(handle, "VBINITCC"),
                                           entry<vb::WEPPROC>(handle, "WEP"),
                                           {}});
}

void close_library(std::unique_ptr<Library> lib) {
  for (const vb::MODEL* model : lib->models)
    win::UnregisterClass(model->npszClassName, lib->module);
  constexpr int16_t kWepFreeDll = 1;
  if (lib->wep != nullptr) lib->wep(kWepFreeDll);
  dlclose(lib->handle);
}

} // namespace melodi::vbhost
