// The shims of namespace win and the default backend: message boxes on standard error.
// A message sent to a live window goes to its procedure; any other goes to the backend.
// A control calls these with a C++ runtime of its own, which cannot unwind ours: out of memory,
// a shim answers 0 and lets no exception out.
#include "platform/user/user.h"

#include <cstdio>

#include "platform/scoped_install.h"
#include "platform/user/state.h"

namespace melodi::user {
namespace {

class StderrBackend final : public Backend {
public:
  int16_t message_box(win::HWND, std::string_view text, std::string_view caption,
                      win::UINT) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return win::IDOK;
  }
  win::LRESULT send_message(win::HWND, win::UINT, win::WPARAM, win::LPARAM) override { return 0; }
};

StderrBackend default_backend;
constinit BackendSlot<Backend> slot(default_backend);

Backend& backend() {
  return slot.get();
}

} // namespace

Backend* install(Backend* backend) {
  return slot.install(backend);
}

} // namespace melodi::user

namespace win {

int16_t MessageBox(HWND hwndOwner, const char* lpszText, const char* lpszTitle, UINT fuStyle) try {
  return melodi::user::backend().message_box(hwndOwner, lpszText ? lpszText : "",
                                             lpszTitle ? lpszTitle : "", fuStyle);
} catch (...) {
  return 0;
}

LRESULT SendMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) try {
  if (const auto* window = melodi::user::detail::find_window(hwnd))
    return window->proc(hwnd, uMsg, wParam, lParam);
  return melodi::user::backend().send_message(hwnd, uMsg, wParam, lParam);
} catch (...) {
  return 0;
}

} // namespace win
