/*
 * Checks the message loop: PostMessage queues, user::pump delivers what is waiting and returns how
 * many messages that was, and user::run_until repeats this until its condition holds or nothing
 * more can arrive. The fixture supplies windows that log their messages and a manual clock, so
 * waiting takes no real time and the expected times are exact.
 */
#include <gtest/gtest.h>

#include "platform/user/queue.h"
#include "platform/user/timer.h"
#include "tests/platform/user/window_log.h"

namespace melodi::test {
namespace {

using Queue = ManualTime;

TEST_F(Queue, PostedMessagesWaitForTheLoopAndArriveInOrder) {
  win::HWND a = make();
  win::HWND b = make();
  received.clear();
  EXPECT_NE(win::PostMessage(a, win::WM_USER, 1, 10), 0);
  EXPECT_NE(win::PostMessage(b, win::WM_USER, 2, 20), 0);
  EXPECT_NE(win::PostMessage(a, win::WM_USER + 1, 3, 30), 0);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(user::pump(), 3);
  std::vector<Received> expected{
      {a, win::WM_USER, 1, 10}, {b, win::WM_USER, 2, 20}, {a, win::WM_USER + 1, 3, 30}};
  EXPECT_EQ(received, expected);
  EXPECT_EQ(user::pump(), 0);
}

TEST_F(Queue, MessagesForNoWindowAreRefusedOrDropped) {
  win::HWND gone = make();
  win::HWND stays = make();
  // The sum is larger than either handle, so it names no window, and the refusal comes at posting
  // time.
  EXPECT_EQ(win::PostMessage(static_cast<win::HWND>(gone + stays + 100), win::WM_USER, 0, 0), 0);
  win::PostMessage(gone, win::WM_USER, 1, 0);
  win::PostMessage(stays, win::WM_USER, 2, 0);
  win::DestroyWindow(gone);
  received.clear();
  // The message for the destroyed window was accepted but is dropped, and the count leaves it out.
  EXPECT_EQ(user::pump(), 1);
  EXPECT_EQ(received, (std::vector<Received>{{stays, win::WM_USER, 2, 0}}));
}

// A message posted while the loop delivers waits for the next step; a procedure that runs the
// loop itself takes the later messages in their turn, each delivered once.
TEST_F(Queue, PostingAndNestedLoopsKeepTheOrder) {
  // These are static because a window procedure is a plain function pointer and cannot capture
  // locals.
  static win::HWND target;
  static std::vector<win::WPARAM> order;
  order.clear();
  struct Proc {
    static win::LRESULT run(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
      if (msg != win::WM_USER) return win::DefWindowProc(hwnd, msg, wp, lp);
      order.push_back(wp);
      // Message 1 runs the loop from inside its own delivery, which takes 2 and 3; message 3 then
      // posts 4, which is left for the pump after the outer one.
      if (wp == 1) user::pump();
      if (wp == 3) win::PostMessage(target, win::WM_USER, 4, 0);
      return 0;
    }
  };
  win::WNDCLASS cls{0, Proc::run, 0, 0, 0, 0, 0, 0, nullptr, "Nesting"};
  ASSERT_NE(win::RegisterClass(&cls), 0);
  target = win::CreateWindow("Nesting", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  for (win::WPARAM n = 1; n <= 3; ++n)
    win::PostMessage(target, win::WM_USER, n, 0);
  user::pump();
  EXPECT_EQ(order, (std::vector<win::WPARAM>{1, 2, 3}));
  EXPECT_EQ(user::pump(), 1);
  EXPECT_EQ(order.back(), 4);
  win::DestroyWindow(target);
  win::UnregisterClass("Nesting", 0);
}

TEST_F(Queue, RunUntilWaitsOnTheClockAndStopsWhenNothingCanArrive) {
  win::HWND hwnd = make();
  // With no message and no timer the condition could never change, so the call returns false
  // instead of waiting.
  EXPECT_FALSE(user::run_until([] { return false; }));
  received.clear();
  win::SetTimer(hwnd, 1, 500, nullptr);
  // Three periods of 500 ms move the manual clock to 1500.
  EXPECT_TRUE(user::run_until([] { return only({win::WM_TIMER}).size() == 3; }));
  EXPECT_EQ(clock.now(), user::Millis{1500});
  win::KillTimer(hwnd, 1);
  win::PostMessage(hwnd, win::WM_USER, 0, 0);
  // The waiting message is still delivered before the loop gives up, and the clock stays at 1500.
  EXPECT_FALSE(user::run_until([] { return false; }));
  EXPECT_EQ(only({win::WM_USER}).size(), 1u);
  EXPECT_EQ(clock.now(), user::Millis{1500});
}

} // namespace
} // namespace melodi::test
