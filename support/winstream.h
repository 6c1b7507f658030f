// support/winstream: the diagnostic trace stream.
//
// Offers:
//   wsCMD                 flush command, passed by value: wsCMDtype (2 discard, 1 window text,
//                         anything else a task-modal message box) and wsCMDhwnd (window for kind 1)
//   winstream             one message at a time in fixed buffers: a caption (254 characters at
//                         most) and a body (999 characters at most); never allocates
//   stream << int16_t     appends "%d" to the body
//   stream << int32_t     appends "%li" to the body
//   stream << char        appends the character to the body
//   stream << const char* becomes the caption while that is empty, else is appended to the body;
//                         must not be null
//   stream << wsCMD       shows or discards the message, then empties caption and body
// Text that does not fit is cut at the limit; nothing is ever written past a buffer.
#pragma once

#include <cstdint>

#include "platform/user/user.h"

struct wsCMD {
  int16_t wsCMDtype;
  win::HWND wsCMDhwnd;
};

class winstream {
public:
  // Constant: a stream at namespace scope is ready before the program starts, with no code run.
  constexpr winstream()
      : szwsCapt{}, szwsBuff{}, lpszwsCapt(szwsCapt), lpszwsBuff(szwsBuff),
        lpszwsBuffCur(szwsBuff) {}
  winstream(const winstream&) = delete; // the pointers point into this very object
  winstream& operator=(const winstream&) = delete;

  friend winstream& operator<<(winstream& ws, int16_t value);
  friend winstream& operator<<(winstream& ws, int32_t value);
  friend winstream& operator<<(winstream& ws, char c);
  friend winstream& operator<<(winstream& ws, const char* text);
  friend winstream& operator<<(winstream& ws, wsCMD cmd);

private:
  static constexpr int kCaptSize = 255;
  static constexpr int kBuffSize = 1000;

  void Append(const char* text, int length);

  char szwsCapt[kCaptSize];
  char szwsBuff[kBuffSize];
  char* lpszwsCapt;
  char* lpszwsBuff;
  char* lpszwsBuffCur;
};
