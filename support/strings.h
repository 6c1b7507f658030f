// support/strings: the notation's string helpers.
//
// Offers:
//   ToInteger(text, pos)  reads the unsigned decimal digits at text[*pos] (none: 0, pos unmoved),
//                         wraps the value modulo 65536 and returns it as signed 16-bit; leaves
//                         *pos after the last digit. text must be NUL-terminated; pos not null.
//                         The position is 32-bit so texts longer than 32,767 characters read on.
#pragma once

#include <cstdint>

int16_t ToInteger(const char* lpChar, int32_t* lpnOffset);
