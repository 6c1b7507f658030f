// The shims of namespace win and the default backend: message boxes on standard error.
// A message sent to a live window goes to its procedure; any other goes to the backend.
// A control calls these with a C++ runtime of its own, which cannot unwind ours: out of memory,
// a shim answers 0 and lets no exception out.
#include "platform/user/user.h"

#include <cstdarg>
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

namespace {

constexpr int kMaxOutput = 1024; // wsprintf's limit, terminator included

// Writes the decimal form of value at out (room bytes left, terminator excluded).
int put_decimal(char* out, int room, int64_t value) {
  char digits[24];
  int n = 0;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[n++] = '-';
  int written = 0;
  while (n > 0 && written < room)
    out[written++] = digits[--n];
  return written;
}

} // namespace

int16_t wsprintf(char* lpszOut, const char* lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  int pos = 0;
  const int room = kMaxOutput - 1;
  for (const char* f = lpszFormat; *f != '\0' && pos < room; ++f) {
    if (f[0] == '%' && f[1] == 'd') {
      pos += put_decimal(lpszOut + pos, room - pos, va_arg(args, int));
      ++f;
    } else if (f[0] == '%' && f[1] == 'l' && f[2] == 'i') {
      pos += put_decimal(lpszOut + pos, room - pos, va_arg(args, int32_t));
      f += 2;
    } else {
      lpszOut[pos++] = *f;
    }
  }
  va_end(args);
  lpszOut[pos] = '\0';
  return static_cast<int16_t>(pos);
}

} // namespace win
