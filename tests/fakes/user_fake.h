// A recording window-system backend for tests: keeps every message box and every message sent,
// in order. Installed for the lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "platform/user/user.h"

namespace melodi::test {

struct MessageBoxCall {
  win::HWND owner;
  std::string text;
  std::string caption;
  win::UINT style;
};

struct SentMessage {
  win::HWND hwnd;
  win::UINT msg;
  win::WPARAM wparam;
  std::string text; // lParam read as a NUL-terminated text (WM_SETTEXT)
};

class UserFake final : public user::Backend {
public:
  UserFake() = default;
  UserFake(const UserFake&) = delete;
  UserFake& operator=(const UserFake&) = delete;

  int16_t message_box(win::HWND owner, std::string_view text, std::string_view caption,
                      win::UINT style) override {
    boxes.push_back({owner, std::string(text), std::string(caption), style});
    return win::IDOK;
  }
  win::LRESULT send_message(win::HWND hwnd, win::UINT msg, win::WPARAM wparam,
                            win::LPARAM lparam) override {
    sent.push_back({hwnd, msg, wparam, reinterpret_cast<const char*>(lparam)});
    return 0;
  }

  std::vector<MessageBoxCall> boxes;
  std::vector<SentMessage> sent;

private:
  user::Installation installed_{*this}; // last: gone first
};

} // namespace melodi::test
