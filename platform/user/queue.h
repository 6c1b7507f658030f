// platform/user/queue: the message queue and the loop that the host program drives.
//
// Offers, in namespace win (the names and argument order the system uses):
//   PostMessage(hwnd, msg, wParam, lParam)   queues a message for a window and returns at once;
//                                            0 when hwnd names no window
// and, in namespace melodi::user:
//   pump()                 one step of the loop: delivers, in order, the messages queued before
//                          the step began, then one WM_TIMER for every timer due by then;
//                          returns how many it delivered
//   run_until(done)        steps, waiting on the clock for the next timer whenever nothing is
//                          due, until done() holds (true) or nothing is left that could still
//                          arrive: no queued message and no timer (false). done is checked
//                          before every step, and is not null
// A message for a window destroyed before its turn is dropped. Procedures may run the loop
// themselves (a modal dialog does); the order of delivery holds across such nesting.
#pragma once

#include <functional>

#include "platform/user/window.h"

namespace win {

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win

namespace melodi::user {

int pump();
bool run_until(const std::function<bool()>& done);

} // namespace melodi::user
