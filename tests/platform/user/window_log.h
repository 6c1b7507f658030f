// A window class for tests whose procedure records every message it gets and answers the
// replies a test sets, passing the rest to DefWindowProc; and the same on a manual clock.
// A message's lParam is kept as a number only: what it points at (WM_NCCREATE's CREATESTRUCT,
// on CreateWindow's stack) is gone once the message returns, so the procedure copies the
// CREATESTRUCT of the last WM_NCCREATE, and its window name, while it is there.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/user/clock.h"
#include "platform/user/window.h"

namespace melodi::test {

struct Received {
  win::HWND hwnd;
  win::UINT msg;
  win::WPARAM wparam;
  win::LPARAM lparam;
  bool operator==(const Received&) const = default;
};

class WindowLog : public ::testing::Test {
protected:
  static constexpr const char* kClass = "TestWindow";

  void SetUp() override {
    received.clear();
    replies.clear();
    created = {};
    created_name.clear();
    win::WNDCLASS cls{0, record, 0, 0, 0, 0, 0, 0, nullptr, kClass};
    ASSERT_NE(win::RegisterClass(&cls), 0);
  }
  void TearDown() override {
    for (win::HWND hwnd : made)
      win::DestroyWindow(hwnd);
    EXPECT_NE(win::UnregisterClass(kClass, 0), 0);
  }

  win::HWND make(win::DWORD style = 0, win::HWND parent = 0, const char* title = nullptr) {
    win::HWND hwnd = win::CreateWindow(kClass, title, style, 0, 0, 10, 10, parent, 0, 0, nullptr);
    if (hwnd != 0) made.push_back(hwnd);
    return hwnd;
  }

  // The messages of the given numbers, in order.
  static std::vector<Received> only(std::vector<win::UINT> msgs) {
    std::vector<Received> out;
    for (const Received& r : received) {
      for (win::UINT m : msgs) {
        if (r.msg == m) out.push_back(r);
      }
    }
    return out;
  }

  static win::LRESULT record(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    received.push_back({hwnd, msg, wp, lp});
    if (msg == win::WM_NCCREATE) {
      created = *reinterpret_cast<const win::CREATESTRUCT*>(lp);
      created_name = created.lpszName != nullptr ? created.lpszName : "";
    }
    auto it = replies.find(msg);
    return it != replies.end() ? it->second : win::DefWindowProc(hwnd, msg, wp, lp);
  }

  std::vector<win::HWND> made;

public:
  static inline std::vector<Received> received;
  static inline std::map<win::UINT, win::LRESULT> replies;
  static inline win::CREATESTRUCT created{}; // its pointers are not to be followed
  static inline std::string created_name;
};

// WindowLog on a manual clock, installed for the test.
class ManualTime : public WindowLog {
protected:
  user::ManualClock clock;

private:
  user::ClockInstallation installed_{clock};
};

} // namespace melodi::test
