// platform/vbhost/library: a control library opened by file name, with its entry points.
//
// Offers, in namespace melodi::vbhost:
//   Library                 an open library: its image (platform/runtime_library.h), its
//                           module handle, its entry points (each null when the library lacks
//                           it) and the models it registered
//   open_library(path, error)   opens path (kept mapped until the process ends); nullptr with
//                           the loader's reason in *error (not null) when the file will not load
//   close_library(lib)      unregisters the classes of its models, calls WEP, closes it
// The same file opened again gets the same module handle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime_library.h"
#include "platform/vbhost/vbapi.h"

namespace melodi::vbhost {

struct Library {
  RuntimeLibrary image;
  win::HINSTANCE module;
  vb::LIBMAINPROC lib_main;
  vb::VBINITCCPROC vbinitcc;
  vb::WEPPROC wep;
  std::vector<const vb::MODEL*> models;
};

std::unique_ptr<Library> open_library(const std::string& path, std::string* error);
void close_library(std::unique_ptr<Library> lib);

} // namespace melodi::vbhost
