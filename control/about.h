// control/about: the About popup window and the About dialog of the (About) property.
//
// Offers:
//   register_popup_class()   registers the window class "FCPopup" of module hmodDLL (class
//                            style 0, FlashPopupWndProc, no extra bytes, no icon, cursor,
//                            brush or menu); whether it succeeded. Neither reads nor sets
//                            fDevTimeInited: the caller does
//   HwndInitFlashPopup()     creates an invisible, empty "FCPopup" window of module hmodDLL
//                            (style WS_POPUP, at 0,0 size 0 by 0, no parent, no title); its
//                            handle, or 0 when it cannot be created. Does not set fDlgInUse
//   FlashPopupWndProc(hwnd, msg, wp, lp)   the popup's window procedure (exported): once shown
//                            it posts itself WM_USER, which runs the dialog "ABOUTBOX" through
//                            the host; its destruction clears fDlgInUse
//   About(hDlg, msg, wParam, lParam)       the About dialog's procedure (exported): OK and
//                            Cancel end the dialog with TRUE
// Everything runs on the host's thread.
#pragma once

#include "platform/user/window.h"

namespace melodi::control {

[[nodiscard]] bool register_popup_class();

} // namespace melodi::control

win::HWND HwndInitFlashPopup();

extern "C" {
__attribute__((visibility("default"))) win::LRESULT
FlashPopupWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
__attribute__((visibility("default"))) win::BOOL About(win::HWND hDlg, win::UINT message,
                                                       win::WPARAM wParam, win::LPARAM lParam);
}
