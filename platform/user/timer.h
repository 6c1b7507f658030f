// platform/user/timer: timers that deliver WM_TIMER on the installed clock (clock.h).
//
// Offers, in namespace win (the names and argument order the system uses):
//   TIMERPROC                          a timer procedure: (hwnd, WM_TIMER, id, time in ms)
//   SetTimer(hwnd, id, elapse, proc)   starts timer id of window hwnd, due every elapse ms
//                                      (0 counts as 1), replacing a timer of the same window
//                                      and id; proc null: the window receives WM_TIMER with
//                                      wParam id and lParam 0, else proc is called instead.
//                                      Returns id, or 0 when hwnd names no window or id is 0
//   KillTimer(hwnd, id)                stops it; 0 when no such timer runs
// A timer falls due on the message loop (platform/user/queue.h): each step delivers at most
// one WM_TIMER per due timer, however many periods have passed, and the next one falls due at
// the next multiple of the period after the time of the step. A destroyed window's timers stop.
#pragma once

#include <cstdint>

#include "platform/user/user.h"

namespace win {

using TIMERPROC = void (*)(HWND, UINT, UINT, uint32_t);

UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc);
int16_t KillTimer(HWND hwnd, UINT idTimer);

} // namespace win
