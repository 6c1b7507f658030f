// A small control for the host's tests: one property of each data type and flag kind, one
// event, a timer, a popup, and a trace of the messages that matter, read through the exported
// TestControlTrace.
//
// Properties (index: name, type, flags):
//   7 Text    DT_HSZ    set data and message, get data; the message checks that the field
//                       already holds the new string and answers 99 when it does not
//   8 Label   DT_HLSTR  set data, get data and message; a read of no string gets a new empty one
//   9 Count   DT_SHORT  set and get data, read-only at run time
//  10 Total   DT_LONG   get data only: how many VBM_SETPROPERTY messages arrived
//  11 Flag    DT_BOOL   set message (the low word is stored), get data
//  12 Secret  DT_HLSTR  set and get data, unreadable at run time
//  13 Refuse  DT_SHORT  set message only: answers the value it is given
//  14 Fire    DT_SHORT  set message only: fires Ping with the value
//  15 Timer   DT_SHORT  set message only: starts timer 1 with that period in ms (0 kills it)
//  16 Ticks   DT_SHORT  get data: WM_TIMER messages received
//  17 Zeroed  DT_BOOL   get data: the record was all zero when WM_NCCREATE arrived
//  18 Echo    DT_HLSTR  get message only: a new string "echo"
//  19 Note    DT_HLSTR  set message only: its length goes into Count
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/user/queue.h"
#include "platform/user/timer.h"
#include "platform/vbhost/vbapi.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Record {
  vb::HSZ hszText;
  vb::HLSTR hlstrLabel;
  int16_t nCount;
  int32_t lTotal;
  int16_t bFlag;
  vb::HLSTR hlstrSecret;
  int16_t nTicks;
  int16_t bZeroed;
};

constexpr uint32_t kSetData = vb::PF_fSetData;
constexpr uint32_t kGetData = vb::PF_fGetData;

// A property kept in a field of the record, or (offset 0) handled by messages alone.
constexpr vb::PROPINFO property(const char* name, uint32_t flags, std::size_t offset = 0) {
  return {name, flags, static_cast<uint8_t>(offset), 0, 0, nullptr, 0};
}

const vb::PROPINFO kText =
    property("Text", vb::DT_HSZ | kSetData | vb::PF_fSetMsg | kGetData, offsetof(Record, hszText));
const vb::PROPINFO kLabel = property("Label", vb::DT_HLSTR | kSetData | kGetData | vb::PF_fGetMsg,
                                     offsetof(Record, hlstrLabel));
const vb::PROPINFO kCount = property(
    "Count", vb::DT_SHORT | kSetData | kGetData | vb::PF_fNoRuntimeW, offsetof(Record, nCount));
const vb::PROPINFO kTotal = property("Total", vb::DT_LONG | kGetData, offsetof(Record, lTotal));
const vb::PROPINFO kFlag =
    property("Flag", vb::DT_BOOL | vb::PF_fSetMsg | kGetData, offsetof(Record, bFlag));
const vb::PROPINFO kSecret =
    property("Secret", vb::DT_HLSTR | kSetData | kGetData | vb::PF_fNoRuntimeR,
             offsetof(Record, hlstrSecret));
const vb::PROPINFO kRefuse = property("Refuse", vb::DT_SHORT | vb::PF_fSetMsg);
const vb::PROPINFO kFire = property("Fire", vb::DT_SHORT | vb::PF_fSetMsg);
const vb::PROPINFO kTimer = property("Timer", vb::DT_SHORT | vb::PF_fSetMsg);
const vb::PROPINFO kTicks = property("Ticks", vb::DT_SHORT | kGetData, offsetof(Record, nTicks));
const vb::PROPINFO kZeroed = property("Zeroed", vb::DT_BOOL | kGetData, offsetof(Record, bZeroed));
const vb::PROPINFO kEcho = property("Echo", vb::DT_HLSTR | vb::PF_fGetMsg);
const vb::PROPINFO kNote = property("Note", vb::DT_HLSTR | vb::PF_fSetMsg);

enum Index : uint16_t {
  text = 7,
  label,
  count,
  total,
  flag,
  secret,
  refuse,
  fire,
  timer,
  ticks,
  zeroed,
  echo,
  note
};

const vb::PPROPINFO kProperties[] = {vb::PPROPINFO_STD_CTLNAME,
                                     vb::PPROPINFO_STD_INDEX,
                                     vb::PPROPINFO_STD_LEFTNORUN,
                                     vb::PPROPINFO_STD_TOPNORUN,
                                     vb::PPROPINFO_STD_PARENT,
                                     vb::PPROPINFO_STD_TAG,
                                     vb::PPROPINFO_STD_HWND,
                                     &kText,
                                     &kLabel,
                                     &kCount,
                                     &kTotal,
                                     &kFlag,
                                     &kSecret,
                                     &kRefuse,
                                     &kFire,
                                     &kTimer,
                                     &kTicks,
                                     &kZeroed,
                                     &kEcho,
                                     &kNote,
                                     nullptr};

const int16_t kPingTypes[] = {vb::ET_I2};
const vb::EVENTINFO kPing{"Ping", 1, 2, kPingTypes, "Code as Integer", 0};
const vb::PEVENTINFO kEvents[] = {&kPing, nullptr};

win::LRESULT TestCtlProc(vb::HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                         win::LPARAM lp);
win::LRESULT PopupProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

const vb::MODEL kModel{vb::VB_VERSION,
                       vb::MODEL_fInvisAtRun,
                       &TestCtlProc,
                       0,
                       win::WS_BORDER,
                       sizeof(Record),
                       8000,
                       "Test",
                       "TESTCTL",
                       nullptr,
                       kProperties,
                       kEvents,
                       7,
                       0,
                       7,
                       0};

struct Library {
  win::HINSTANCE module = 0;
  bool fail_init = false;
  bool popup_class = false;
  std::string trace;
};

Library library;

Record* record(vb::HCTL hctl) {
  return static_cast<Record*>(vb::VBDerefControl(hctl));
}

void step(const std::string& what) {
  library.trace += what + ";";
}

bool all_zero(const Record* r) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(r);
  for (std::size_t i = 0; i < sizeof(Record); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

win::LRESULT set_property(vb::HCTL hctl, win::HWND hwnd, win::WPARAM index, win::LPARAM lp) {
  Record* r = record(hctl);
  ++r->lTotal;
  switch (index) {
  case timer:
    if (lp == 0) return win::KillTimer(hwnd, 1) != 0 ? 0 : 1;
    return win::SetTimer(hwnd, 1, static_cast<win::UINT>(lp), nullptr) != 0 ? 0 : 1;
  case text: return r->hszText == reinterpret_cast<vb::HSZ>(lp) ? 0 : 99;
  case flag: r->bFlag = static_cast<int16_t>(lp & 0xFFFF); return 0;
  case refuse: return static_cast<win::LRESULT>(lp);
  case fire: {
    auto code = static_cast<int16_t>(lp);
    void* params[] = {&code, nullptr};
    vb::VBFireEvent(hctl, 0, params);
    return 0;
  }
  case note: {
    uint16_t length = 0;
    vb::VBDerefHlstrLen(reinterpret_cast<vb::HLSTR>(lp), &length);
    r->nCount = static_cast<int16_t>(length);
    return 0;
  }
  default: return 0;
  }
}

win::LRESULT get_property(win::WPARAM index, win::LPARAM lp) {
  auto* slot = reinterpret_cast<vb::HLSTR*>(lp);
  if (index == echo) {
    *slot = vb::VBCreateHlstr("echo", 4);
    return *slot == nullptr ? vb::ERR_OUTOFMEMORY : 0;
  }
  if (index == label && *slot == nullptr) {
    *slot = vb::VBCreateHlstr(nullptr, 0);
    return *slot == nullptr ? vb::ERR_OUTOFMEMORY : 0;
  }
  return 0;
}

win::LRESULT TestCtlProc(vb::HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                         win::LPARAM lp) {
  switch (msg) {
  case win::WM_NCCREATE:
    step("nccreate");
    record(hctl)->bZeroed = all_zero(record(hctl)) ? -1 : 0;
    break;
  case win::WM_NCDESTROY:
    step("ncdestroy");
    vb::VBDestroyHlstr(record(hctl)->hlstrLabel); // left in the field, as a control may
    break;
  case win::WM_TIMER: ++record(hctl)->nTicks; return 0;
  case vb::VBM_SETPROPERTY: return set_property(hctl, hwnd, wp, lp);
  case vb::VBM_GETPROPERTY: return get_property(wp, lp);
  case vb::VBM_INITPROPPOPUP:
    if (wp != label) break;
    return win::CreateWindow("TESTPOP", nullptr, win::WS_POPUP, 0, 0, 0, 0, 0, 0, library.module,
                             nullptr);
  case vb::VBM_HELP: step("help:" + std::to_string(wp)); return 0;
  default: break;
  }
  return vb::VBDefControlProc(hctl, hwnd, msg, wp, lp);
}

win::LRESULT PopupProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_SHOWWINDOW && wp != 0) win::PostMessage(hwnd, win::WM_USER, 0, 0);
  if (msg == win::WM_USER) step("popup");
  if (msg == win::WM_DESTROY) step("popup gone");
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

TEST_EXPORT int16_t LibMain(win::HINSTANCE hModule, uint16_t, uint16_t, const char*) {
  library.module = hModule;
  step("libmain");
  return 1;
}

TEST_EXPORT win::BOOL VBINITCC(uint16_t usVersion, win::BOOL fRuntime) {
  step("vbinitcc:" + std::to_string(usVersion) + "," + std::to_string(fRuntime));
  if (library.fail_init) {
    library.fail_init = false;
    return 0;
  }
  if (fRuntime == 0 && !library.popup_class) {
    win::WNDCLASS cls{0, &PopupProc, 0, 0, library.module, 0, 0, 0, nullptr, "TESTPOP"};
    library.popup_class = win::RegisterClass(&cls) != 0;
  }
  return vb::VBRegisterModel(library.module, &kModel);
}

TEST_EXPORT int16_t WEP(int16_t) {
  step("wep");
  return 1;
}

// The trace so far, then cleared; fail_init makes the next VBINITCC answer 0.
TEST_EXPORT const char* TestControlTrace(int fail_init) {
  static std::string taken;
  taken = library.trace;
  library.trace.clear();
  library.fail_init = fail_init != 0;
  return taken.c_str();
}
