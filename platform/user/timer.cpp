// Timers: kept in the window system's state and delivered by the message loop (queue.cpp).
// Out of memory, SetTimer answers 0 and lets no exception out into the control that called it.
#include "platform/user/timer.h"

#include <algorithm>

#include "platform/user/clock.h"
#include "platform/user/state.h"

namespace win {
namespace {

using melodi::user::detail::state;
using melodi::user::detail::Timer;

auto timer_of(HWND hwnd, UINT id) {
  auto& timers = state().timers;
  return std::find_if(timers.begin(), timers.end(),
                      [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

} // namespace

UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, TIMERPROC tmprc) try {
  const auto* window = melodi::user::detail::find_window(hwnd);
  if (window == nullptr || window->destroying || idTimer == 0) return 0;
  melodi::user::Millis period{std::max<UINT>(uTimeout, 1)};
  melodi::user::Millis due = melodi::user::clock().now() + period;
  auto it = timer_of(hwnd, idTimer);
  if (it != state().timers.end())
    *it = Timer{hwnd, idTimer, tmprc, period, due};
  else
    state().timers.push_back(Timer{hwnd, idTimer, tmprc, period, due});
  return idTimer;
} catch (...) {
  return 0;
}

int16_t KillTimer(HWND hwnd, UINT idTimer) {
  auto it = timer_of(hwnd, idTimer);
  if (it == state().timers.end()) return 0;
  state().timers.erase(it);
  return 1;
}

} // namespace win
