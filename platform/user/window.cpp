// Window classes and windows: the table of live windows and the messages of their lifetime.
// Out of memory, a function answers 0 and lets no exception out (a control calls them with a
// C++ runtime of its own); destroying a window allocates nothing, so it always completes.
#include "platform/user/window.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/user/state.h"

namespace melodi::user::detail {

State& state() {
  static State s;
  return s;
}

Window* find_window(win::HWND hwnd) {
  auto& windows = state().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : &it->second;
}

} // namespace melodi::user::detail

namespace win {
namespace {

using melodi::user::detail::find_window;
using melodi::user::detail::state;
using melodi::user::detail::Window;
using melodi::user::detail::WindowClass;

WindowClass* find_class(const char* name) {
  for (WindowClass& cls : state().classes) {
    if (strcasecmp(cls.name.c_str(), name) == 0) return &cls;
  }
  return nullptr;
}

// A handle no live window has, never 0; handles are not reused soon after a window goes.
HWND new_handle() {
  auto& s = state();
  do {
    ++s.last_hwnd;
  } while (s.last_hwnd == 0 || s.windows.contains(s.last_hwnd));
  return s.last_hwnd;
}

// A child of parent that is not yet on its way out; 0 when none is left.
HWND next_child(HWND parent) {
  for (const auto& [hwnd, window] : state().windows) {
    if (window.parent == parent && !window.destroying) return hwnd;
  }
  return 0;
}

// Removes the window's record, timers and queued messages once WM_NCDESTROY is answered.
void forget(HWND hwnd) {
  auto& s = state();
  s.windows.erase(hwnd);
  std::erase_if(s.timers, [hwnd](const auto& t) { return t.hwnd == hwnd; });
  std::erase_if(s.queue, [hwnd](const auto& m) { return m.hwnd == hwnd; });
  if (s.active == hwnd) s.active = 0;
}

void destroy(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (window == nullptr || window->destroying) return;
  window->destroying = true;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  for (HWND child = next_child(hwnd); child != 0; child = next_child(hwnd))
    destroy(child);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  forget(hwnd);
}

LRESULT copy_text(const std::string& text, WPARAM size, LPARAM lparam) {
  char* out = reinterpret_cast<char*>(lparam);
  if (size == 0 || out == nullptr) return 0;
  std::size_t n = std::min<std::size_t>(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

} // namespace

ATOM RegisterClass(const WNDCLASS* lpwc) try {
  if (lpwc == nullptr || lpwc->lpfnWndProc == nullptr || lpwc->lpszClassName == nullptr ||
      *lpwc->lpszClassName == '\0' || find_class(lpwc->lpszClassName) != nullptr)
    return 0;
  auto& s = state();
  ATOM atom = ++s.last_atom;
  s.classes.push_back({lpwc->lpszClassName, atom, lpwc->lpfnWndProc, lpwc->hInstance});
  return atom;
} catch (...) {
  return 0;
}

BOOL UnregisterClass(const char* lpszClassName, HINSTANCE) {
  if (lpszClassName == nullptr) return 0;
  WindowClass* cls = find_class(lpszClassName);
  if (cls == nullptr) return 0;
  ATOM atom = cls->atom;
  auto& s = state();
  for (const auto& entry : s.windows) {
    if (entry.second.atom == atom) return 0;
  }
  std::erase_if(s.classes, [atom](const WindowClass& c) { return c.atom == atom; });
  return 1;
}

HWND CreateWindow(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle, int16_t x,
                  int16_t y, int16_t cx, int16_t cy, HWND hwndParent, HMENU hmenu, HINSTANCE hinst,
                  void* lpvParam) try {
  if (lpszClassName == nullptr) return 0;
  const WindowClass* cls = find_class(lpszClassName);
  if (cls == nullptr || (hwndParent != 0 && find_window(hwndParent) == nullptr)) return 0;
  HWND hwnd = new_handle();
  state().windows.emplace(hwnd, Window{cls->atom, cls->proc, hwndParent, dwStyle, {}});
  CREATESTRUCT cs{lpvParam, hinst,   hmenu,          hwndParent,    cy, cx, y,
                  x,        dwStyle, lpszWindowName, lpszClassName, 0};
  LPARAM lparam = reinterpret_cast<LPARAM>(&cs);
  if (SendMessage(hwnd, WM_NCCREATE, 0, lparam) == 0) {
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    forget(hwnd);
    return 0;
  }
  if (SendMessage(hwnd, WM_CREATE, 0, lparam) == -1) {
    destroy(hwnd);
    return 0;
  }
  if ((dwStyle & WS_VISIBLE) != 0 && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : 0;
} catch (...) {
  return 0; // only the window's record can fail, before any message is sent
}

BOOL DestroyWindow(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (window == nullptr || window->destroying) return 0;
  destroy(hwnd);
  return 1;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) try {
  Window* window = find_window(hwnd);
  if (window == nullptr) return 0;
  switch (msg) {
  case WM_NCCREATE: {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    window->text = cs != nullptr && cs->lpszName != nullptr ? cs->lpszName : "";
    return 1;
  }
  case WM_SETTEXT: {
    const char* text = reinterpret_cast<const char*>(lParam);
    window->text = text != nullptr ? text : "";
    return 1;
  }
  case WM_GETTEXT: return copy_text(window->text, wParam, lParam);
  case WM_GETTEXTLENGTH: return static_cast<LRESULT>(window->text.size());
  case WM_CLOSE: DestroyWindow(hwnd); return 0;
  default: return 0;
  }
} catch (...) {
  return 0; // a text that cannot be kept: WM_NCCREATE refused, WM_SETTEXT failed
}

BOOL ShowWindow(HWND hwnd, int16_t nCmdShow) {
  Window* window = find_window(hwnd);
  if (window == nullptr) return 0;
  bool was_visible = window->visible;
  bool show = nCmdShow != SW_HIDE;
  if (show != was_visible) {
    SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    window = find_window(hwnd);
    if (window == nullptr) return was_visible ? 1 : 0;
    window->visible = show;
  }
  auto& s = state();
  if (show && (window->style & WS_CHILD) == 0) s.active = hwnd;
  if (!show && s.active == hwnd) s.active = 0;
  return was_visible ? 1 : 0;
}

BOOL IsWindow(HWND hwnd) {
  return find_window(hwnd) != nullptr ? 1 : 0;
}

HWND GetActiveWindow() {
  return state().active;
}

} // namespace win
