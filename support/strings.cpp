// The notation's number scanner.
#include "support/strings.h"

int16_t ToInteger(const char* lpChar, int32_t* lpnOffset) {
  uint16_t value = 0;
  for (char c = lpChar[*lpnOffset]; c >= '0' && c <= '9'; c = lpChar[++*lpnOffset])
    value = static_cast<uint16_t>(value * 10 + (c & 15));
  return static_cast<int16_t>(value);
}
