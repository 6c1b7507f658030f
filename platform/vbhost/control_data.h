// platform/vbhost/control_data: the host's record of one instance, and the reading and writing
// of the fields of a control's instance record. Private to this folder.
//
// Offers:
//   vb::ControlData                   an instance: model, record, window, standard values,
//                                     handlers, and how many calls are inside it now
//   is_string_type(type)              DT_HSZ or DT_HLSTR
//   read_handle(at), write_handle(at, handle)      a string handle in a field (any alignment)
//   read_number(type, at), write_number(type, at, value)   a DT_SHORT, DT_BOOL or DT_LONG field
#pragma once

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/vbhost/host.h"

namespace vb {

struct ControlData {
  melodi::vbhost::Host* host;
  const MODEL* model;
  std::unique_ptr<std::byte[]> record; // cbCtlExtra bytes, zero-filled
  win::HWND hwnd = 0;
  std::string name;
  std::string tag;
  int32_t left = 0;
  int32_t top = 0;
  std::map<std::string, melodi::vbhost::EventHandler> handlers; // by lower-case name
  int depth = 0;                                                // calls inside the instance now
  bool doomed = false; // destroy when the outermost call returns
  bool gone = false;   // WM_NCDESTROY handled, the record released
};

} // namespace vb

namespace melodi::vbhost {

inline bool is_string_type(uint32_t type) {
  return type == vb::DT_HSZ || type == vb::DT_HLSTR;
}

inline void* read_handle(const std::byte* at) {
  void* handle;
  std::memcpy(&handle, at, sizeof handle);
  return handle;
}

inline void write_handle(std::byte* at, void* handle) {
  std::memcpy(at, &handle, sizeof handle);
}

inline int32_t read_number(uint32_t type, const std::byte* at) {
  if (type == vb::DT_LONG) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  int16_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

inline void write_number(uint32_t type, std::byte* at, int32_t value) {
  if (type == vb::DT_LONG) {
    std::memcpy(at, &value, sizeof value);
    return;
  }
  auto v = static_cast<int16_t>(value);
  std::memcpy(at, &v, sizeof v);
}

} // namespace melodi::vbhost
