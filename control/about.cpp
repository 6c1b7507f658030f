// The About popup and dialog: the host shows the popup returned for the (About) property; once
// shown, the popup posts itself a message whose handling runs the modal dialog, so the dialog
// starts only after the host's WM_SHOWWINDOW has been answered.
#include "control/about.h"

#include "control/library.h"
#include "platform/user/dialog.h"
#include "platform/user/queue.h"
#include "platform/vbhost/vbapi.h"

namespace {

constexpr const char* kPopupClass = "FCPopup";
constexpr const char* kAboutBox = "ABOUTBOX";
constexpr win::BOOL kTrue = 1;
constexpr win::BOOL kFalse = 0;

win::LRESULT popup_message(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  switch (msg) {
  case win::WM_SHOWWINDOW:
    if (wp == 0) break;
    win::PostMessage(hwnd, win::WM_USER, 0, 0);
    return 0;
  case win::WM_USER: vb::VBDialogBoxParam(hmodDLL, kAboutBox, About, 0); return 0;
  case win::WM_DESTROY: fDlgInUse = 0; break;
  default: break;
  }
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

} // namespace

namespace melodi::control {

bool register_popup_class() {
  const win::WNDCLASS cls{0, FlashPopupWndProc, 0, 0, hmodDLL, 0, 0, 0, nullptr, kPopupClass};
  return win::RegisterClass(&cls) != 0;
}

} // namespace melodi::control

win::HWND HwndInitFlashPopup() {
  return win::CreateWindow(kPopupClass, nullptr, win::WS_POPUP, 0, 0, 0, 0, 0, 0, hmodDLL, nullptr);
}

// The platform calls this from its message loop: nothing may be thrown back into it. Out of
// memory, the message is answered 0 (a WM_NCCREATE refused, a dialog not shown).
win::LRESULT FlashPopupWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  try {
    return popup_message(hwnd, msg, wp, lp);
  } catch (...) {
    return 0;
  }
}

win::BOOL About(win::HWND hDlg, win::UINT message, win::WPARAM wParam, win::LPARAM) {
  switch (message) {
  case win::WM_INITDIALOG: return kTrue; // the OK button takes the focus
  case win::WM_COMMAND:
    if (wParam != win::IDOK && wParam != win::IDCANCEL) return kFalse;
    win::EndDialog(hDlg, kTrue);
    return kTrue;
  default: return kFalse;
  }
}
