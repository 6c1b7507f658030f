// A control instance loaded from MELODI$.VBX into a host in run mode, with the clock, the
// sound driver and help in the test's hands.
//
// Offers, in namespace melodi::test:
//   ControlTest        fixture: a Host with one instance (hctl), a ManualClock installed, the
//                      recording sound driver (sound, answering as a free speaker whose queue
//                      is still playing), and every Done NotifyCode in done
//     set(name, v)     sets a property, asserting that the host accepted it
//     number(name), text(name)   a property read back
//     command(word)    sets Command
//     tick(ms)         advances the clock and runs one step of the message loop
//     called(name)     how many times the sound driver's function name was called
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/scoped_install.h"
#include "platform/sound/call_log.h"
#include "platform/user/clock.h"
#include "platform/user/queue.h"
#include "platform/vbhost/host.h"

namespace melodi::test {

class ControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(host.load(MELODI_VBX), vbhost::Status::ok) << host.last_error();
    ASSERT_EQ(host.create("MELODI$", &hctl), vbhost::Status::ok);
    ASSERT_EQ(host.on_event(hctl, "Done",
                            [this](vb::HCTL, std::string_view, const std::vector<int32_t>& args) {
                              done.push_back(args.at(0));
                            }),
              vbhost::Status::ok);
  }

  void set(const std::string& name, const vbhost::Value& value) {
    ASSERT_EQ(host.set(hctl, name, value), vbhost::Status::ok) << name;
  }
  int32_t number(const std::string& name) {
    vbhost::Value value;
    EXPECT_EQ(host.get(hctl, name, &value), vbhost::Status::ok) << name;
    return std::holds_alternative<int32_t>(value) ? std::get<int32_t>(value) : -99999;
  }
  std::string text(const std::string& name) {
    vbhost::Value value;
    EXPECT_EQ(host.get(hctl, name, &value), vbhost::Status::ok) << name;
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "?";
  }
  void command(const std::string& word) { set("Command", word); }
  void tick(int ms) {
    clock.advance(user::Millis(ms));
    user::pump();
  }
  long called(const std::string& name) const {
    long times = 0;
    for (const sound::SoundCall& call : sound.calls)
      times += call.name == name ? call.times : 0;
    return times;
  }

  sound::CallLog sound;
  sound::Installation sound_installation{sound};
  user::ManualClock clock;
  user::ClockInstallation clock_installation{clock};
  vbhost::Host host;
  vb::HCTL hctl = nullptr;
  std::vector<int32_t> done;
};

} // namespace melodi::test
