// The host operations of namespace vb, forwarding to the installed backend, and the default
// backend, which keeps strings and knows no control.
//
// A control library carries a C++ runtime of its own, which cannot unwind the host's frames nor
// the host its: no exception leaves an operation that allocates. When memory runs out the
// operation gives its failure value instead (no string, no model, no event, no dialog).
#include "platform/vbhost/vbhost.h"

#include <algorithm>
#include <cstring>

#include "platform/scoped_install.h"
#include "platform/vbhost/strings.h"

namespace melodi::vbhost {
namespace {

class Detached final : public StringKeeper {
public:
  win::BOOL register_model(win::HINSTANCE, const vb::MODEL*) override { return 0; }
  void* deref_control(vb::HCTL) override { return nullptr; }
  win::LRESULT default_control_proc(vb::HCTL, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                                    win::LPARAM lp) override {
    return win::DefWindowProc(hwnd, msg, wp, lp);
  }
  int16_t fire_event(vb::HCTL, uint16_t, void*) override { return 1; }
  int16_t mode() override { return vb::MODE_RUN; }
  int16_t dialog_box_param(win::HINSTANCE module, const char* name, win::DLGPROC proc,
                           win::LPARAM param) override {
    return win::DialogBoxParam(module, name, win::GetActiveWindow(), proc, param);
  }
};

// Made on first use: the detached backend's strings need their constructor run.
struct Seam {
  Detached detached;
  BackendSlot<Backend> slot{detached};
};

Seam& seam() {
  static Seam s;
  return s;
}

} // namespace

Backend* install(Backend* backend) {
  return seam().slot.install(backend);
}

Backend& current() {
  return seam().slot.get();
}

} // namespace melodi::vbhost

namespace vb {

using melodi::vbhost::current;

win::BOOL VBRegisterModel(win::HINSTANCE hmodule, const MODEL* lpmodel) try {
  return lpmodel == nullptr ? 0 : current().register_model(hmodule, lpmodel);
} catch (...) {
  return 0;
}

void* VBDerefControl(HCTL hctl) {
  return current().deref_control(hctl);
}

win::LRESULT VBDefControlProc(HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                              win::LPARAM lp) try {
  return current().default_control_proc(hctl, hwnd, msg, wp, lp);
} catch (...) {
  return 0;
}

int16_t VBFireEvent(HCTL hctl, uint16_t idEvent, void* lpparams) try {
  return current().fire_event(hctl, idEvent, lpparams);
} catch (...) {
  return 1;
}

HSZ VBCreateHsz(HCTL hctl, const char* lpsz) try {
  return current().create_hsz(hctl, lpsz);
} catch (...) {
  return nullptr;
}

void VBDestroyHsz(HSZ hsz) {
  if (hsz != nullptr) current().destroy_hsz(hsz);
}

char* VBDerefHsz(HSZ hsz) {
  return hsz == nullptr ? nullptr : current().deref_hsz(hsz);
}

char* VBLockHsz(HSZ hsz) {
  return hsz == nullptr ? nullptr : current().lock_hsz(hsz);
}

void VBUnlockHsz(HSZ hsz) {
  if (hsz != nullptr) current().unlock_hsz(hsz);
}

int16_t VBGetMode() {
  return current().mode();
}

HLSTR VBCreateHlstr(const void* pb, uint16_t cbLen) try {
  return current().create_hlstr(pb, cbLen);
} catch (...) {
  return nullptr;
}

void VBDestroyHlstr(HLSTR hlstr) {
  if (hlstr != nullptr) current().destroy_hlstr(hlstr);
}

char* VBDerefHlstr(HLSTR hlstr) {
  return VBDerefHlstrLen(hlstr, nullptr);
}

char* VBDerefHlstrLen(HLSTR hlstr, uint16_t* pcbLen) {
  if (hlstr == nullptr) {
    if (pcbLen != nullptr) *pcbLen = 0;
    return nullptr;
  }
  return current().deref_hlstr(hlstr, pcbLen);
}

uint16_t VBGetHlstr(HLSTR hlstr, void* pb, uint16_t cbLen) {
  if (pb == nullptr || cbLen == 0) return 0;
  uint16_t count = 0;
  const char* bytes = VBDerefHlstrLen(hlstr, &count);
  if (bytes == nullptr) count = 0;
  uint16_t copied = std::min<uint16_t>(count, static_cast<uint16_t>(cbLen - 1));
  if (copied != 0) std::memcpy(pb, bytes, copied);
  static_cast<char*>(pb)[copied] = '\0';
  return copied;
}

int16_t VBDialogBoxParam(win::HINSTANCE hinst, const char* lpszTemplateName, win::DLGPROC lpDlgProc,
                         win::LPARAM lParamInit) try {
  return current().dialog_box_param(hinst, lpszTemplateName, lpDlgProc, lParamInit);
} catch (...) {
  return -1;
}

} // namespace vb
