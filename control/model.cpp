// The control's model, property and event records, and the library's entry points.
#include <cstddef>
#include <type_traits>

#include "control/about.h"
#include "control/library.h"
#include "control/melodi.h"
#include "control/resources.h"

namespace {

// With these two flags the host stores and fetches the value directly in the instance record, at
// the property's offset.
constexpr uint32_t kStringData = vb::PF_fSetData | vb::PF_fGetData;
// The program can read such a property but not assign it, and it stays out of the properties
// window.
constexpr uint32_t kReadOnlyAtRun =
    vb::PF_fSetData | vb::PF_fGetData | vb::PF_fNoShow | vb::PF_fNoRuntimeW;

// The offset is cut to 8 bits here; the assertion on hgblTune, the record's last field, in
// control/melodi.h keeps every offset within 255.
constexpr vb::PROPINFO Property(const char* npszName, uint32_t fl, std::size_t offset) {
  return {npszName, fl, static_cast<uint8_t>(offset), 0, 0, nullptr, 0};
}

} // namespace

const vb::PROPINFO Property_Melodi$Text =
    Property("Text", vb::DT_HSZ | kStringData | vb::PF_fSetMsg, offsetof(tagMelodi$, hszText));
const vb::PROPINFO Property_Melodi$About =
    Property("(About)", vb::DT_HLSTR | kStringData | vb::PF_fNoRuntimeW | vb::PF_fNoRuntimeR,
             offsetof(tagMelodi$, hlstrAbout));
// The message flags add a call to the control procedure on both assignment and reading.
const vb::PROPINFO Property_Melodi$Command = Property(
    "Command", vb::DT_HLSTR | kStringData | vb::PF_fSetMsg | vb::PF_fGetMsg | vb::PF_fNoShow,
    offsetof(tagMelodi$, hlstrCommand));
const vb::PROPINFO Property_Melodi$DeviceType =
    Property("DeviceType", vb::DT_HLSTR | kStringData | vb::PF_fSetMsg | vb::PF_fGetMsg,
             offsetof(tagMelodi$, hlstrDeviceType));
const vb::PROPINFO Property_Melodi$Error =
    Property("Error", vb::DT_SHORT | kReadOnlyAtRun, offsetof(tagMelodi$, nError));
const vb::PROPINFO Property_Melodi$ErrorMessage =
    Property("ErrorMessage", vb::DT_HLSTR | kReadOnlyAtRun | vb::PF_fGetMsg,
             offsetof(tagMelodi$, hlstrErrorMessage));
// Without PF_fSetMsg, an assignment reaches the record without the control procedure being told.
const vb::PROPINFO Property_Melodi$FileName = Property(
    "FileName", vb::DT_HLSTR | kStringData | vb::PF_fGetMsg, offsetof(tagMelodi$, hlstrFileName));
const vb::PROPINFO Property_Melodi$Mode =
    Property("Mode", vb::DT_LONG | kReadOnlyAtRun, offsetof(tagMelodi$, lMode));
const vb::PROPINFO Property_Melodi$InfoCode =
    Property("InfoCode", vb::DT_SHORT | kReadOnlyAtRun, offsetof(tagMelodi$, nInfoCode));
const vb::PROPINFO Property_Melodi$InfoMessage =
    Property("InfoMessage", vb::DT_HLSTR | kReadOnlyAtRun | vb::PF_fGetMsg,
             offsetof(tagMelodi$, hlstrInfoMessage));
const vb::PROPINFO Property_Melodi$InfoOffset =
    Property("InfoOffset", vb::DT_SHORT | kReadOnlyAtRun, offsetof(tagMelodi$, nInfoOffset));
// PF_fSetData is absent, so the control procedure has to store bWait itself when the set message
// comes; reads still go straight to the record.
const vb::PROPINFO Property_Melodi$Wait =
    Property("Wait", vb::DT_BOOL | vb::PF_fSetMsg | vb::PF_fGetData, offsetof(tagMelodi$, bWait));

// Indices 0 to 6 are the host's standard properties; the control's own follow from 7.
const vb::PPROPINFO Melodi$_Properties[] = {
    vb::PPROPINFO_STD_CTLNAME,     vb::PPROPINFO_STD_INDEX,
    vb::PPROPINFO_STD_LEFTNORUN,   vb::PPROPINFO_STD_TOPNORUN,
    vb::PPROPINFO_STD_PARENT,      vb::PPROPINFO_STD_TAG,
    vb::PPROPINFO_STD_HWND,        &Property_Melodi$Text,
    &Property_Melodi$About,        &Property_Melodi$Command,
    &Property_Melodi$DeviceType,   &Property_Melodi$Error,
    &Property_Melodi$ErrorMessage, &Property_Melodi$FileName,
    &Property_Melodi$Mode,         &Property_Melodi$InfoCode,
    &Property_Melodi$InfoMessage,  &Property_Melodi$InfoOffset,
    &Property_Melodi$Wait,         nullptr,
};

const int16_t Paramtypes_Done[] = {vb::ET_I2};

// The parameter count of 1 covers NotifyCode alone; the Index slot of tagDONEPARAMS is the host's.
const vb::EVENTINFO Event_Done = {"Done", 1, 2, Paramtypes_Done, "NotifyCode as Integer", 0};

const vb::PEVENTINFO Melodi$_Events[] = {&Event_Done, nullptr};

// IPROP_MELODI_COMMAND is a position in Melodi$_Properties: seven standard entries take 0 to 6,
// then Text is 7, (About) 8 and Command 9. Inserting an entry earlier without renumbering the
// constants would make the model point at another property.
const vb::MODEL modelMelodi$ = {
    vb::VB_VERSION,
    vb::MODEL_fInvisAtRun,
    Melodi$CtlProc,
    win::CS_VREDRAW | win::CS_HREDRAW,
    win::WS_BORDER,
    sizeof(tagMelodi$),
    melodi::control::kIdBmpPalette,
    "Melodi",
    "MELODI$",
    nullptr,
    Melodi$_Properties,
    Melodi$_Events,
    IPROP_MELODI_COMMAND,
    IEVENT_MELODI_DONE,
    IPROP_MELODI_COMMAND,
    0,
};

int16_t LibMain(win::HINSTANCE hModule, uint16_t, uint16_t, const char*) {
  hmodDLL = hModule;
  return 1;
}

// At design time the About popup's class is registered first, once per load; the model is
// registered only when that succeeds.
win::BOOL VBINITCC(uint16_t, win::BOOL fRuntime) {
  // An exception must not cross the C boundary into the host, so it becomes the failure result 0.
  try {
    if (fRuntime == 0 && fDevTimeInited == 0) {
      if (!melodi::control::register_popup_class()) return 0;
      // Set only after success, so a failed registration is tried again on the next call.
      fDevTimeInited = 1;
    }
    // Comes before the model, which refers to its palette bitmap by id.
    if (!melodi::control::register_resources(hmodDLL)) return 0;
    return vb::VBRegisterModel(hmodDLL, &modelMelodi$);
  } catch (...) {
    return 0;
  }
}

int16_t WEP(int16_t) {
  return 1;
}

// The host finds these entries by exported name, which carries no type; the assertions turn a
// wrong signature into a compile error.
static_assert(std::is_same_v<decltype(&LibMain), vb::LIBMAINPROC>);
static_assert(std::is_same_v<decltype(&VBINITCC), vb::VBINITCCPROC>);
static_assert(std::is_same_v<decltype(&WEP), vb::WEPPROC>);
static_assert(std::is_same_v<decltype(&Melodi$CtlProc), vb::PCTLPROC>);
