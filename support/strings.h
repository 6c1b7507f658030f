// support/strings: the notation's string helpers.
//
// Offers:
//   ToInteger(text, pos)  reads the unsigned decimal digits at text[*pos] (none: 0, pos unmoved),
//                         wraps the value modulo 65536 and returns it as signed 16-bit; leaves
//                         *pos after the last digit. text must be NUL-terminated; pos not null.
//                         The position is 32-bit so texts longer than 32,767 characters read on.
//   strcpynd(dest, src, srcEnd, destEnd, returnType)
//                         copies src up to its first srcEnd (not copied; with srcEnd '\n' carriage
//                         returns are skipped), then writes destEnd ('\r' first when destEnd is
//                         '\n'); no NUL is added unless destEnd is NUL. Returns, for returnType
//                         'D', the destination just after the written end, else the source just
//                         after srcEnd. A NUL in src ends the copy as srcEnd would, and the source
//                         position returned then stays on that NUL. dest must have room; neither
//                         pointer may be null.
#pragma once

#include <cstdint>

// Inline: the decoder reads every length and argument with it, and its position then stays in
// a register.
inline int16_t ToInteger(const char* lpChar, int32_t* lpnOffset) {
  uint16_t value = 0;
  int32_t pos = *lpnOffset;
  for (char c = lpChar[pos]; c >= '0' && c <= '9'; c = lpChar[++pos])
    value = static_cast<uint16_t>(value * 10 + (c & 15));
  *lpnOffset = pos;
  return static_cast<int16_t>(value);
}

const char* strcpynd(char* DestPtr, const char* SrcPtr, char SrcStringEnd, char DestStringEnd,
                     char ReturnType);
