// platform/user: the window-system functions that the tune and support code call.
//
// Offers, in namespace win (the names and argument order the system uses):
//   HWND, UINT, WPARAM, LPARAM, LRESULT   handle and message types (HWND 0 is "no window")
//   WM_SETTEXT                            message: lParam points at a NUL-terminated text
//   MB_OK, MB_TASKMODAL, IDOK             message-box styles and result
//   MessageBox(owner, text, caption, style)  shows a message and waits; returns IDOK
//   SendMessage(hwnd, msg, wParam, lParam)   calls the procedure of the window hwnd names
//                                            (platform/user/window.h) and returns its result;
//                                            for a handle that names no window, the backend's
//   wsprintf(out, format, ...)            "%d" (int) and "%li" (int32_t, the platform's LONG);
//                                         writes at most 1024 bytes; returns the count written
// and, in namespace melodi::user, the backend seam behind them:
//   Backend                               what MessageBox, and SendMessage to no window,
//                                         forward to
//   install(backend)                      installs a backend (nullptr: the default); returns
//                                         the one it replaces
//   Installation                          installs a backend for the lifetime of the object
// The default backend writes message boxes to standard error and answers 0 to messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/scoped_install.h"

namespace win {

using HWND = uint16_t;
using UINT = uint16_t;
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using LRESULT = int32_t;

inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr int16_t IDOK = 1;

int16_t MessageBox(HWND hwndOwner, const char* lpszText, const char* lpszTitle, UINT fuStyle);
LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
int16_t wsprintf(char* lpszOut, const char* lpszFormat, ...);

} // namespace win

namespace melodi::user {

class Backend {
public:
  virtual ~Backend() = default;
  // Shows text under caption; returns the button pressed (win::IDOK).
  virtual int16_t message_box(win::HWND owner, std::string_view text, std::string_view caption,
                              win::UINT style) = 0;
  virtual win::LRESULT send_message(win::HWND hwnd, win::UINT msg, win::WPARAM wparam,
                                    win::LPARAM lparam) = 0;
};

// Installs backend for every later call (nullptr restores the default); returns the previous one.
Backend* install(Backend* backend);
using Installation = ScopedInstall<Backend, install>;

} // namespace melodi::user
