// platform/user/window: window classes, windows and their procedures.
//
// Offers, in namespace win (the names, values and argument order the system uses):
//   HINSTANCE, HMENU, HICON, HCURSOR, HBRUSH, ATOM, BOOL, DWORD   handle and value types
//   WNDPROC                         a window procedure: (hwnd, msg, wParam, lParam) -> LRESULT
//   WM_CREATE ... WM_USER           the message numbers the system sends and answers
//   WS_*, CS_*, SW_*                window styles, class styles, ShowWindow commands
//   WNDCLASS                        a class to register (names are NUL-terminated, not null)
//   CREATESTRUCT                    what WM_NCCREATE and WM_CREATE carry in lParam
//   RegisterClass(cls)              registers a class by name (names match without regard to
//                                   case); its atom, or 0 when cls is null, has no procedure
//                                   or name, or the name is taken
//   UnregisterClass(name, inst)     0 when no such class, or a window of it still exists
//   CreateWindow(class, title, style, x, y, cx, cy, parent, menu, inst, param)
//                                   sends WM_NCCREATE then WM_CREATE; shows it when the style
//                                   holds WS_VISIBLE; the window, or 0 when the class or the
//                                   parent is unknown or the procedure refuses (WM_NCCREATE
//                                   answered 0, WM_CREATE answered -1); title may be null
//   DestroyWindow(hwnd)             WM_DESTROY, then its children destroyed, then WM_NCDESTROY;
//                                   its timers and posted messages go with it; 0 when unknown
//   DefWindowProc(hwnd, msg, wParam, lParam)
//                                   default handling: window text (WM_NCCREATE, WM_SETTEXT,
//                                   WM_GETTEXT, WM_GETTEXTLENGTH), WM_CLOSE destroys; else 0
//   ShowWindow(hwnd, cmd)           SW_HIDE hides, any other command shows; sends WM_SHOWWINDOW
//                                   when the visibility changes; a shown top-level window
//                                   becomes the active one; returns whether it was visible
//   IsWindow(hwnd)                  nonzero while hwnd names a window
//   GetActiveWindow()               the active window, 0 when none
// SendMessage (platform/user/user.h) calls the procedure of the window it names. Everything
// here runs on the host's thread; procedures may create and destroy windows re-entrantly.
#pragma once

#include <cstdint>

#include "platform/user/user.h"

namespace win {

using HINSTANCE = uint16_t;
using HMENU = uint16_t;
using HICON = uint16_t;
using HCURSOR = uint16_t;
using HBRUSH = uint16_t;
using ATOM = uint16_t;
using BOOL = int16_t;
using DWORD = uint32_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

inline constexpr int16_t SW_HIDE = 0;
inline constexpr int16_t SW_SHOWNORMAL = 1;
inline constexpr int16_t SW_SHOW = 5;

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int16_t cbClsExtra;
  int16_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int16_t cy;
  int16_t cx;
  int16_t y;
  int16_t x;
  DWORD style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

ATOM RegisterClass(const WNDCLASS* lpwc);
BOOL UnregisterClass(const char* lpszClassName, HINSTANCE hinst);
HWND CreateWindow(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle, int16_t x,
                  int16_t y, int16_t cx, int16_t cy, HWND hwndParent, HMENU hmenu, HINSTANCE hinst,
                  void* lpvParam);
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL ShowWindow(HWND hwnd, int16_t nCmdShow);
BOOL IsWindow(HWND hwnd);
HWND GetActiveWindow();

} // namespace win
