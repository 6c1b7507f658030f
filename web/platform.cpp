// The window-system functions the notation library calls, for the web module: a page has no
// message box and no window, so a diagnostic the tune module would show is dropped; wsprintf
// is the platform's own (platform/user/format.cpp).
#include "platform/user/user.h"

namespace win {

int16_t MessageBox(HWND, const char*, const char*, UINT) {
  return IDOK;
}

LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

} // namespace win
