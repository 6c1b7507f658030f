// wsprintf, the platform's formatter: %d and %li, no more; shared by the platform and the web
// module, which has no other platform function of this family worth the name.
#include <cstdarg>
#include <cstdint>

#include "platform/user/user.h"

namespace win {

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
