// A scripted dialog driver for tests: hands the dialog loop keys given in advance (none once
// they run out), counts the keys asked for, runs on_key before each, and keeps every picture
// drawn. Installed for the lifetime of the object.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/user/dialog.h"

namespace melodi::test {

class DialogDriverFake final : public user::DialogDriver {
public:
  explicit DialogDriverFake(std::deque<user::DialogKey> script = {})
      : keys(std::move(script)), previous_(user::install_dialog_driver(this)) {}
  ~DialogDriverFake() override { user::install_dialog_driver(previous_); }
  DialogDriverFake(const DialogDriverFake&) = delete;
  DialogDriverFake& operator=(const DialogDriverFake&) = delete;

  void draw(std::string_view picture) override { pictures.emplace_back(picture); }
  user::DialogKey next_key() override {
    ++keys_asked;
    if (on_key) on_key();
    if (keys.empty()) return user::DialogKey::none;
    user::DialogKey key = keys.front();
    keys.pop_front();
    return key;
  }

  std::deque<user::DialogKey> keys;
  std::vector<std::string> pictures;
  std::function<void()> on_key;
  int keys_asked = 0;

private:
  user::DialogDriver* previous_;
};

} // namespace melodi::test
