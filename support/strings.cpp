// The end-character string copy.
#include "support/strings.h"

const char* strcpynd(char* DestPtr, const char* SrcPtr, char SrcStringEnd, char DestStringEnd,
                     char ReturnType) {
  for (; *SrcPtr != SrcStringEnd && *SrcPtr != '\0'; ++SrcPtr) {
    if (SrcStringEnd == '\n' && *SrcPtr == '\r') continue;
    *DestPtr++ = *SrcPtr;
  }
  if (*SrcPtr == SrcStringEnd) ++SrcPtr; // a NUL ending the copy early is not stepped over
  if (DestStringEnd == '\n') *DestPtr++ = '\r';
  *DestPtr++ = DestStringEnd;
  return ReturnType == 'D' ? DestPtr : SrcPtr;
}
