// platform/vbhost/host: the custom-control host that a program embeds.
//
// Offers, in namespace melodi::vbhost:
//   Status, describe(status)   what a host call came to, and its text (never null)
//   Value                      a property's value: an integer (DT_SHORT, DT_LONG, DT_BOOL) or
//                              bytes (DT_HSZ, DT_HLSTR)
//   EventHandler               (instance, event name, parameters as integers) -> nothing
//   Host                       installs itself as the backend of the vb:: operations while it
//                              lives (one at a time); its destructor destroys what is left
//     Host(mode)               starts in MODE_DESIGN, MODE_RUN (the default) or MODE_BREAK
//     load(path)               loads a control library by file name, calls LibMain (if it has
//                              one) and VBINITCC(0x0300, fRuntime: run or break mode); the
//                              detail of a failure in last_error()
//     model(class_name)        a registered model (names match without regard to case), or null
//     create(class_name, out)  a new instance in *out (not null): a zero-filled record of
//                              cbCtlExtra bytes and a window of the model's class, whose every
//                              message (WM_NCCREATE first, WM_TIMER included) reaches the
//                              control procedure
//     destroy(hctl)            destroys the window (WM_NCDESTROY) and releases the strings the
//                              record still holds; while the instance is inside a call, the
//                              destruction waits until that call returns
//     window(hctl)             the instance's window; 0 for an unknown instance
//     set(hctl, name, value), get(hctl, name, out)   a property by name (without regard to
//                              case), by the flags of its record; out is not null
//     last_result()            the control's nonzero answer behind Status::refused
//     on_event(hctl, name, handler)   runs handler whenever the control fires event name (an
//                              empty name: every event), replacing an earlier one
//     open_popup(hctl, name)   design time: asks for the property's popup window, shows it,
//                              delivers what showing it posted, then destroys it
//     help(hctl, topic)        asks the control for help on a property or event name, or on
//                              the control itself (empty topic)
//     set_mode(mode), mode()   design, run or break mode, as VBGetMode answers
//     strings()                the host's strings: live count, locks, fault switch
// Standard properties, answered by the host itself: Name (written at design time only), Index,
// hWnd and Parent (read only), Tag, Left, Top. A Boolean is stored as -1 (True) or 0.
// With PF_fSetData and PF_fSetMsg the new value is stored before VBM_SETPROPERTY is sent. A
// string that only travels in VBM_SETPROPERTY, or that the control hands back in a
// VBM_GETPROPERTY other than the property's own field, is the host's, released after the call.
// A library stays mapped until the process ends, since window classes and timers it made may
// still name its procedures; loading it again finds the same module.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/vbhost/strings.h"
#include "platform/vbhost/vbhost.h"

namespace melodi::vbhost {

enum class Status : int16_t {
  ok,
  load_failed,      // the file is missing or not a library
  no_entry_point,   // the library lacks VBINITCC
  init_failed,      // LibMain or VBINITCC answered 0
  unknown_class,    // no model of that class name
  create_failed,    // the control refused WM_NCCREATE, or the window could not be made
  unknown_control,  // the handle names no live instance
  unknown_property, // no property or event of that name
  wrong_type,       // a string for a number, or a number for a string
  invalid_value,    // out of the type's range, too long, or a NUL inside a NUL-ended string
  read_only,        // the property cannot be written (at all, or at run time)
  write_only,       // the property cannot be read (at all, or at run time)
  out_of_memory,    // a string could not be made
  refused,          // the control answered nonzero (last_result())
  no_popup,         // the control gave no popup window, or not at design time
};

const char* describe(Status status);

using Value = std::variant<int32_t, std::string>;
using EventHandler =
    std::function<void(vb::HCTL hctl, std::string_view event, const std::vector<int32_t>& args)>;

struct Library;

class Host final : public StringKeeper {
public:
  explicit Host(int16_t mode = vb::MODE_RUN);
  ~Host() override;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  [[nodiscard]] Status load(const std::string& path);
  const std::string& last_error() const { return last_error_; }
  const vb::MODEL* model(std::string_view class_name) const;

  [[nodiscard]] Status create(std::string_view class_name, vb::HCTL* out);
  Status destroy(vb::HCTL hctl);
  win::HWND window(vb::HCTL hctl) const;

  [[nodiscard]] Status set(vb::HCTL hctl, std::string_view name, const Value& value);
  [[nodiscard]] Status get(vb::HCTL hctl, std::string_view name, Value* out);
  win::LRESULT last_result() const { return last_result_; }

  Status on_event(vb::HCTL hctl, std::string_view name, EventHandler handler);
  Status open_popup(vb::HCTL hctl, std::string_view name);
  Status help(vb::HCTL hctl, std::string_view topic);

  void set_mode(int16_t mode) { mode_ = mode; }
  int16_t mode() override { return mode_; }

  // The host operations of vb::, as the installed backend.
  win::BOOL register_model(win::HINSTANCE module, const vb::MODEL* model) override;
  void* deref_control(vb::HCTL hctl) override;
  win::LRESULT default_control_proc(vb::HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                                    win::LPARAM lp) override;
  int16_t fire_event(vb::HCTL hctl, uint16_t event, void* params) override;
  int16_t dialog_box_param(win::HINSTANCE module, const char* name, win::DLGPROC proc,
                           win::LPARAM param) override;

  // The window procedure of every model's class: hands the message to the instance's control
  // procedure.
  static win::LRESULT window_proc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

private:
  vb::ControlData* live(vb::HCTL hctl) const;
  win::LRESULT dispatch(vb::ControlData* ctl, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void hold(vb::ControlData* ctl);
  void release(vb::ControlData* ctl);
  void retire(vb::ControlData* ctl);
  template <typename Access>
  Status with_property(vb::ControlData* ctl, std::string_view name, Access access);
  Status set_field(vb::ControlData* ctl, uint16_t index, const Value& value);
  Status get_field(vb::ControlData* ctl, uint16_t index, Value* out);
  Status set_standard(vb::ControlData* ctl, uintptr_t number, const Value& value);
  Status get_standard(vb::ControlData* ctl, uintptr_t number, Value* out);
  Status make_string(uint32_t type, const Value& value, void** handle);
  void free_string(uint32_t type, void* handle);
  Value read_string(uint32_t type, void* handle);

  Backend* previous_;
  int16_t mode_;
  std::vector<std::unique_ptr<Library>> libraries_;
  Library* loading_ = nullptr; // the library inside LibMain and VBINITCC
  std::vector<std::unique_ptr<vb::ControlData>> controls_;
  std::string last_error_;
  win::LRESULT last_result_ = 0;
};

} // namespace melodi::vbhost
