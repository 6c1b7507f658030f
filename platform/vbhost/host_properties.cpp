// Properties of an instance: the host's standard ones, and the control's by the flags of their
// records.
#include <limits>

#include "platform/vbhost/control_data.h"
#include "platform/vbhost/model.h"

namespace melodi::vbhost {

// A property of a live instance, read or written while the instance is held.
template <typename Access>
Status Host::with_property(vb::ControlData* ctl, std::string_view name, Access access) {
  // The callers pass the result of live() unchecked, so an unknown or already destroyed handle
  // ends here.
  if (ctl == nullptr) return Status::unknown_control;
  std::optional<Property> p = find_property(ctl->model, name);
  if (!p) return Status::unknown_property;
  // The access may run the control procedure, which can ask for this instance's destruction; the
  // hold makes that wait. release() may then destroy ctl, so the status is kept in a local and ctl
  // is not touched afterwards.
  hold(ctl);
  const Status status = access(*p);
  release(ctl);
  return status;
}

Status Host::set(vb::HCTL hctl, std::string_view name, const Value& value) {
  vb::ControlData* ctl = live(hctl);
  return with_property(ctl, name, [&](const Property& p) {
    // A null info marks a standard property, which the host answers from ctl; one with a PROPINFO
    // goes by its flags.
    return p.info == nullptr ? set_standard(ctl, p.standard, value)
                             : set_field(ctl, p.index, value);
  });
}

Status Host::get(vb::HCTL hctl, std::string_view name, Value* out) {
  vb::ControlData* ctl = live(hctl);
  return with_property(ctl, name, [&](const Property& p) {
    return p.info == nullptr ? get_standard(ctl, p.standard, out) : get_field(ctl, p.index, out);
  });
}

// The value must already hold a string, since std::get throws otherwise; set_field checks this
// before calling.
Status Host::make_string(uint32_t type, const Value& value, void** handle) {
  const std::string& text = std::get<std::string>(value);
  // The length travels as a uint16_t, so 65535 bytes is the limit; a length of 65536 would be cast
  // to 0.
  if (text.size() > std::numeric_limits<uint16_t>::max()) return Status::invalid_value;
  if (type == vb::DT_HSZ) {
    // An HSZ is made from c_str() with no length, so text with an inner NUL would be cut there:
    // "a", NUL, "b" would be stored as "a".
    if (text.find('\0') != std::string::npos) return Status::invalid_value;
    *handle = vb::VBCreateHsz(nullptr, text.c_str());
  } else {
    *handle = vb::VBCreateHlstr(text.data(), static_cast<uint16_t>(text.size()));
  }
  return *handle == nullptr ? Status::out_of_memory : Status::ok;
}

void Host::free_string(uint32_t type, void* handle) {
  if (type == vb::DT_HSZ)
    vb::VBDestroyHsz(static_cast<vb::HSZ>(handle));
  else
    vb::VBDestroyHlstr(static_cast<vb::HLSTR>(handle));
}

Value Host::read_string(uint32_t type, void* handle) {
  if (type == vb::DT_HSZ) {
    const char* text = vb::VBDerefHsz(static_cast<vb::HSZ>(handle));
    return std::string(text != nullptr ? text : "");
  }
  uint16_t count = 0;
  const char* bytes = vb::VBDerefHlstrLen(static_cast<vb::HLSTR>(handle), &count);
  // The count keeps NUL bytes inside the text, and a null pointer reads as an empty string.
  return bytes != nullptr ? std::string(bytes, count) : std::string();
}

// Stores the value in the field (PF_fSetData), then tells the control (PF_fSetMsg).
Status Host::set_field(vb::ControlData* ctl, uint16_t index, const Value& value) {
  const vb::PROPINFO* info = ctl->model->npproplist[index];
  uint32_t type = info->fl & vb::DT_MASK;
  bool store = (info->fl & vb::PF_fSetData) != 0;
  bool tell = (info->fl & vb::PF_fSetMsg) != 0;
  if (!store && !tell) return Status::read_only;
  if (mode_ != vb::MODE_DESIGN && (info->fl & vb::PF_fNoRuntimeW) != 0) return Status::read_only;
  bool is_string = is_string_type(type);
  // Checked before either std::get below, so neither can throw.
  if (is_string != std::holds_alternative<std::string>(value)) return Status::wrong_type;

  win::LPARAM lp = 0;
  void* handle = nullptr;
  if (is_string) {
    // The new string is made before the old one is freed, so a failure here leaves the field as it
    // was.
    if (Status s = make_string(type, value, &handle); s != Status::ok) return s;
    lp = reinterpret_cast<win::LPARAM>(handle);
  } else {
    int32_t v = std::get<int32_t>(value);
    // Any nonzero value becomes -1, so 5 is stored as -1 and always passes the range check.
    if (type == vb::DT_BOOL) v = v != 0 ? -1 : 0;
    // Types other than DT_LONG are written as 16 bits, so 40000 for a DT_SHORT is rejected instead
    // of being stored as -25536.
    bool fits = type == vb::DT_LONG || (v >= std::numeric_limits<int16_t>::min() &&
                                        v <= std::numeric_limits<int16_t>::max());
    if (!fits) return Status::invalid_value;
    lp = v;
  }
  if (store) {
    std::byte* at = ctl->record.get() + info->offsetData;
    if (is_string) {
      free_string(type, read_handle(at));
      write_handle(at, handle);
    } else {
      write_number(type, at, static_cast<int32_t>(lp));
    }
  }
  if (!tell) return Status::ok;
  // The message carries the number itself or the string handle in lp. A stored value stays in the
  // field even if the control then refuses it.
  win::LRESULT result = dispatch(ctl, vb::VBM_SETPROPERTY, index, lp);
  // With PF_fSetData the record owns the handle, and a later set or retire() frees it. Otherwise
  // nothing in the host keeps it, so it is freed here whatever the control answered.
  if (is_string && !store) free_string(type, handle);
  if (result == 0) return Status::ok;
  last_result_ = result;
  return Status::refused;
}

// Reads the field (PF_fGetData) into a slot, lets the control answer into it (PF_fGetMsg) and
// takes the value from the slot.
Status Host::get_field(vb::ControlData* ctl, uint16_t index, Value* out) {
  const vb::PROPINFO* info = ctl->model->npproplist[index];
  uint32_t type = info->fl & vb::DT_MASK;
  bool stored = (info->fl & vb::PF_fGetData) != 0;
  bool asked = (info->fl & vb::PF_fGetMsg) != 0;
  if (!stored && !asked) return Status::write_only;
  if (mode_ != vb::MODE_DESIGN && (info->fl & vb::PF_fNoRuntimeR) != 0) return Status::write_only;

  // Zero-filled, so a control that answers without writing yields 0 or a null handle; eight
  // aligned bytes have room for a number or a pointer.
  alignas(8) std::byte slot[8] = {};
  const std::byte* field = ctl->record.get() + info->offsetData;
  if (stored) std::memcpy(slot, field, field_width(type));
  // Remembers the record's own handle before the control is asked, so that the cleanup below does
  // not free a string the field still uses.
  void* own = stored && is_string_type(type) ? read_handle(field) : nullptr;
  win::LRESULT result = 0;
  if (asked)
    result = dispatch(ctl, vb::VBM_GETPROPERTY, index, reinterpret_cast<win::LPARAM>(slot));
  if (!is_string_type(type)) {
    // On refusal *out keeps its earlier value, and the control's answer goes to last_result_.
    if (result != 0) {
      last_result_ = result;
      return Status::refused;
    }
    *out = read_number(type, slot);
    return Status::ok;
  }
  void* handle = read_handle(slot);
  // The text is copied out before the handle may be freed.
  if (result == 0) *out = read_string(type, handle);
  if (handle != own) free_string(type, handle); // made for this read
  if (result == 0) return Status::ok;
  last_result_ = result;
  return Status::refused;
}

Status Host::set_standard(vb::ControlData* ctl, uintptr_t number, const Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  const auto* integer = std::get_if<int32_t>(&value);
  switch (number) {
  case vb::STDPROP_CTLNAME:
    // The mode is tested first, so outside design mode even a value of the wrong type gets
    // read_only.
    if (mode_ != vb::MODE_DESIGN) return Status::read_only;
    if (text == nullptr) return Status::wrong_type;
    if (text->empty()) return Status::invalid_value;
    ctl->name = *text;
    return Status::ok;
  case vb::STDPROP_TAG:
    if (text == nullptr) return Status::wrong_type;
    ctl->tag = *text;
    return Status::ok;
  case vb::STDPROP_LEFTNORUN:
  case vb::STDPROP_TOPNORUN:
    if (integer == nullptr) return Status::wrong_type;
    (number == vb::STDPROP_LEFTNORUN ? ctl->left : ctl->top) = *integer;
    return Status::ok;
  // The window handle, index and parent land here: get_standard answers them, but they cannot be
  // set.
  default: return Status::read_only;
  }
}

Status Host::get_standard(vb::ControlData* ctl, uintptr_t number, Value* out) {
  switch (number) {
  case vb::STDPROP_CTLNAME: *out = ctl->name; return Status::ok;
  case vb::STDPROP_TAG: *out = ctl->tag; return Status::ok;
  case vb::STDPROP_LEFTNORUN: *out = ctl->left; return Status::ok;
  case vb::STDPROP_TOPNORUN: *out = ctl->top; return Status::ok;
  // Value has only a 32-bit integer alternative, hence the cast.
  case vb::STDPROP_HWND: *out = static_cast<int32_t>(ctl->hwnd); return Status::ok;
  case vb::STDPROP_INDEX:
  case vb::STDPROP_PARENT: *out = int32_t{0}; return Status::ok; // no control array, no form
  default: return Status::write_only;
  }
}

} // namespace melodi::vbhost
