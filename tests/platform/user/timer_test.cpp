/*
 * Checks SetTimer and KillTimer on a manual clock. Time moves when a test advances the clock, and
 * a due timer becomes a WM_TIMER message, or a call of its timer procedure, when user::pump runs
 * next; ticks_after joins the two steps and counts the messages. Many tests advance to one
 * millisecond before the due time and then by one more, which pins the exact moment.
 */
#include <gtest/gtest.h>

#include "platform/user/queue.h"
#include "platform/user/timer.h"
#include "tests/platform/user/window_log.h"

namespace melodi::test {
namespace {

using Timers = ManualTime;
using user::Millis;

// How many WM_TIMER messages of timer id arrive in one step after advancing the clock by ms.
std::size_t ticks_after(user::ManualClock& clock, int ms, win::WPARAM id = 1) {
  // Clearing first means ticks from earlier steps are not counted again; it also drops whatever
  // else the test had logged.
  WindowLog::received.clear();
  clock.advance(Millis{ms});
  user::pump();
  std::size_t n = 0;
  for (const Received& r : WindowLog::received)
    n += r.msg == win::WM_TIMER && r.wparam == id ? 1 : 0;
  return n;
}

TEST_F(Timers, FireAtTheirPeriodUntilKilled) {
  win::HWND hwnd = make();
  EXPECT_EQ(win::SetTimer(hwnd, 1, 500, nullptr), 1);
  EXPECT_EQ(ticks_after(clock, 499), 0u);
  EXPECT_EQ(ticks_after(clock, 1), 1u);
  EXPECT_EQ(received[0], (Received{hwnd, win::WM_TIMER, 1, 0}));
  EXPECT_EQ(ticks_after(clock, 499), 0u);
  EXPECT_EQ(ticks_after(clock, 1), 1u);
  EXPECT_NE(win::KillTimer(hwnd, 1), 0);
  EXPECT_EQ(ticks_after(clock, 5000), 0u);
  EXPECT_EQ(win::KillTimer(hwnd, 1), 0);
}

TEST_F(Timers, ALateStepDeliversOneMessageAndKeepsThePhase) {
  win::HWND hwnd = make();
  win::SetTimer(hwnd, 1, 500, nullptr);
  // The periods at 500, 1000 and 1500 have all passed, yet one message arrives. The next is due at
  // 2000, not at 2100: 1600 + 399 = 1999 gives none and one more millisecond gives it.
  EXPECT_EQ(ticks_after(clock, 1600), 1u);
  EXPECT_EQ(ticks_after(clock, 399), 0u);
  EXPECT_EQ(ticks_after(clock, 1), 1u);
}

TEST_F(Timers, EachTimerKeepsItsOwnPeriod) {
  win::HWND a = make();
  win::HWND b = make();
  win::SetTimer(a, 1, 300, nullptr);
  win::SetTimer(b, 2, 500, nullptr);
  received.clear();
  // Fifteen steps of 100 ms reach 1500 ms, and no step is longer than a period, so no ticks are
  // merged.
  for (int step = 0; step < 15; ++step) {
    clock.advance(Millis{100});
    user::pump();
  }
  std::size_t count[3] = {0, 0, 0};
  for (const Received& r : only({win::WM_TIMER})) {
    ASSERT_TRUE(r.wparam == 1 || r.wparam == 2);
    EXPECT_EQ(r.hwnd, r.wparam == 1 ? a : b);
    ++count[r.wparam];
  }
  EXPECT_EQ(count[1], 5u); // at 300, 600, 900, 1200, 1500 ms
  EXPECT_EQ(count[2], 3u); // at 500, 1000, 1500 ms
}

TEST_F(Timers, SettingAgainRestartsTheTimer) {
  win::HWND hwnd = make();
  win::SetTimer(hwnd, 1, 500, nullptr);
  clock.advance(Millis{400});
  // The new period counts from this call: 400 + 1000 = 1400. Had the first setting survived, a
  // tick due at 500 would show up in the next step.
  win::SetTimer(hwnd, 1, 1000, nullptr);
  EXPECT_EQ(ticks_after(clock, 999), 0u);
  EXPECT_EQ(ticks_after(clock, 1), 1u);
}

TEST_F(Timers, RefusedForNoWindowOrIdZeroAndGoneWithTheirWindow) {
  win::HWND hwnd = make();
  EXPECT_EQ(win::SetTimer(static_cast<win::HWND>(hwnd + 100), 1, 500, nullptr), 0);
  EXPECT_EQ(win::SetTimer(hwnd, 0, 500, nullptr), 0);
  win::SetTimer(hwnd, 1, 500, nullptr);
  win::DestroyWindow(hwnd);
  // Destroying the window already removed its timer, so there is none left to kill.
  EXPECT_EQ(win::KillTimer(hwnd, 1), 0);
  EXPECT_EQ(ticks_after(clock, 1000), 0u);
}

TEST_F(Timers, ATimerProcedureIsCalledInsteadOfTheWindow) {
  static std::vector<Received> calls;
  calls.clear();
  // Without captures the lambda converts to a plain function pointer, which is why calls is
  // static.
  win::TIMERPROC proc = [](win::HWND h, win::UINT msg, win::UINT id, uint32_t time) {
    calls.push_back({h, msg, static_cast<win::WPARAM>(id), static_cast<win::LPARAM>(time)});
  };
  win::HWND hwnd = make();
  win::SetTimer(hwnd, 3, 200, proc);
  EXPECT_EQ(ticks_after(clock, 200, 3), 0u);
  EXPECT_EQ(calls, (std::vector<Received>{{hwnd, win::WM_TIMER, 3, 200}}));
}

TEST_F(Timers, ANewClockKeepsWhatRemainedOfThePeriod) {
  win::HWND hwnd = make();
  win::SetTimer(hwnd, 1, 500, nullptr);
  clock.advance(Millis{200});
  // 200 of the 500 ms have passed, so 300 remain, and on the new clock the timer is due at 10300
  // whatever the difference between the two clocks.
  user::ManualClock other;
  other.advance(Millis{10000});
  // Declared after the clock it installs, so it is undone before that clock is destroyed.
  user::ClockInstallation installed(other);
  EXPECT_EQ(ticks_after(other, 299), 0u);
  EXPECT_EQ(ticks_after(other, 1), 1u);
}

} // namespace
} // namespace melodi::test
