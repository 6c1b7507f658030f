// Control libraries through the dynamic loader. A library's code stays mapped once it is closed
// (platform/runtime_library.h): the window classes it registers itself (a popup's, for one)
// outlive the host that loaded it, and their procedures must stay where they are.
#include "platform/vbhost/library.h"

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

} // namespace

std::unique_ptr<Library> open_library(const std::string& path, std::string* error) {
  RuntimeLibrary image(path);
  if (!image.loaded()) {
    *error = image.error();
    return nullptr;
  }
  const win::HINSTANCE module = module_of(image.handle());
  const auto lib_main = image.find<vb::LIBMAINPROC>("LibMain");
  const auto vbinitcc = image.find<vb::VBINITCCPROC>("VBINITCC");
  const auto wep = image.find<vb::WEPPROC>("WEP");
  return std::make_unique<Library>(Library{std::move(image), module, lib_main, vbinitcc, wep, {}});
}

void close_library(std::unique_ptr<Library> lib) {
  for (const vb::MODEL* model : lib->models)
    win::UnregisterClass(model->npszClassName, lib->module);
  constexpr int16_t kWepFreeDll = 1;
  if (lib->wep != nullptr) lib->wep(kWepFreeDll);
}

} // namespace melodi::vbhost
