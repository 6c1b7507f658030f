// The message queue and the loop's step: posted messages first, then the timers that are due.
#include "platform/user/queue.h"

#include <algorithm>
#include <optional>

#include "platform/user/clock.h"
#include "platform/user/state.h"

namespace melodi::user {
namespace {

using detail::state;
using detail::Timer;

// Delivers the messages queued when the step began. A nested loop may take some of them
// first; each is taken from the front, so the order holds either way.
int deliver_posted() {
  auto& s = state();
  uint64_t last = s.last_serial;
  int delivered = 0;
  while (!s.queue.empty() && s.queue.front().serial <= last) {
    detail::Posted m = s.queue.front();
    s.queue.pop_front();
    win::SendMessage(m.hwnd, m.msg, m.wparam, m.lparam);
    ++delivered;
  }
  return delivered;
}

// Finds a timer due at now that has not had its turn in this step, moves its due time past
// now first (so that a nested loop does not deliver it again), and reports it.
std::optional<Timer> take_due(Millis now) {
  for (Timer& timer : state().timers) {
    if (timer.due > now) continue;
    Timer due = timer;
    auto periods = (now - timer.due) / timer.period + 1;
    timer.due += timer.period * periods;
    return due;
  }
  return std::nullopt;
}

int deliver_timers() {
  Millis now = clock().now();
  int delivered = 0;
  while (auto timer = take_due(now)) {
    auto time = static_cast<uint32_t>(now.count());
    if (timer->proc != nullptr)
      timer->proc(timer->hwnd, win::WM_TIMER, timer->id, time);
    else
      win::SendMessage(timer->hwnd, win::WM_TIMER, static_cast<win::WPARAM>(timer->id), 0);
    ++delivered;
  }
  return delivered;
}

std::optional<Millis> next_due() {
  const auto& timers = state().timers;
  auto it = std::min_element(timers.begin(), timers.end(),
                             [](const Timer& a, const Timer& b) { return a.due < b.due; });
  if (it == timers.end()) return std::nullopt;
  return it->due;
}

} // namespace

int pump() {
  int delivered = deliver_posted();
  return delivered + deliver_timers();
}

bool run_until(const std::function<bool()>& done) {
  while (!done()) {
    if (pump() > 0) continue;
    std::optional<Millis> due = next_due();
    if (!due) return false;
    clock().wait_until(*due);
  }
  return true;
}

} // namespace melodi::user

namespace win {

// Out of memory, 0 and no exception into the control that called it.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) try {
  if (melodi::user::detail::find_window(hwnd) == nullptr) return 0;
  auto& s = melodi::user::detail::state();
  s.queue.push_back({++s.last_serial, hwnd, msg, wParam, lParam});
  return 1;
} catch (...) {
  return 0;
}

} // namespace win
