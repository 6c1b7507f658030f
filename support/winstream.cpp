// The trace stream: compose one diagnostic in fixed buffers, then show or discard it.
#include "support/winstream.h"

#include <cstring>

// Appends up to length characters of text to the body, as many as fit before its last byte
// (index 999), which always stays the terminator.
void winstream::Append(const char* text, int length) {
  const int room = static_cast<int>(lpszwsBuff + kBuffSize - 1 - lpszwsBuffCur);
  const int n = length < room ? length : room;
  std::memcpy(lpszwsBuffCur, text, static_cast<size_t>(n));
  lpszwsBuffCur += n;
  *lpszwsBuffCur = '\0';
  lpszwsBuff[kBuffSize - 1] = '\0';
}

winstream& operator<<(winstream& ws, int16_t value) {
  char digits[8];
  ws.Append(digits, win::wsprintf(digits, "%d", static_cast<int>(value)));
  return ws;
}

winstream& operator<<(winstream& ws, int32_t value) {
  char digits[16];
  ws.Append(digits, win::wsprintf(digits, "%li", value));
  return ws;
}

winstream& operator<<(winstream& ws, char c) {
  ws.Append(&c, 1);
  return ws;
}

winstream& operator<<(winstream& ws, const char* text) {
  if (ws.lpszwsCapt[0] == '\0') {
    const size_t n = strnlen(text, winstream::kCaptSize - 1);
    std::memcpy(ws.lpszwsCapt, text, n);
    ws.lpszwsCapt[n] = '\0';
    return ws;
  }
  // Never scan further than the room left: a text may be the rest of a very long tune.
  const size_t room =
      static_cast<size_t>(ws.lpszwsBuff + winstream::kBuffSize - 1 - ws.lpszwsBuffCur);
  ws.Append(text, static_cast<int>(strnlen(text, room)));
  return ws;
}

winstream& operator<<(winstream& ws, wsCMD cmd) {
  ws.lpszwsBuff[winstream::kBuffSize - 1] = '\0';
  if (cmd.wsCMDtype == 2) {
    // discarded
  } else if (cmd.wsCMDtype == 1) {
    if (cmd.wsCMDhwnd != 0)
      win::SendMessage(cmd.wsCMDhwnd, win::WM_SETTEXT, 0,
                       reinterpret_cast<win::LPARAM>(ws.lpszwsBuff));
  } else {
    win::MessageBox(0, ws.lpszwsBuff, ws.lpszwsCapt, win::MB_TASKMODAL);
  }
  ws.lpszwsBuffCur = ws.lpszwsBuff;
  ws.lpszwsBuff[0] = '\0';
  ws.lpszwsCapt[0] = '\0';
  return ws;
}
