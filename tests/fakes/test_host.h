// A host for tests of a control library: loads it, makes instances, reads and writes their
// properties by name, records every event they fire, and owns time through a manual clock.
//
// Offers, in namespace melodi::test:
//   TestHost(path, mode)          loads the control library at path into a new host (mode
//                                 vb::MODE_RUN by default) with a ManualClock installed;
//                                 loaded() tells whether that worked, load_status() why not
//   create(class_name)            a new instance, its events recorded; nullptr (and a test
//                                 failure) when it cannot be made
//   destroy(hctl)                 destroys it
//   set(hctl, name, text | number)   the host's status (vbhost::Status::ok on success)
//   text(hctl, name), number(hctl, name)   the value; a test failure and "" / 0 when the read
//                                 fails or the property has the other type
//   read(hctl, name, out)         the status of a read, the value in *out (not null)
//   events                        every event fired, in order: instance, name, parameters
//   advance(ms)                   moves the clock on 1 ms at a time, running the message loop
//                                 at every step, so each timer fires at each of its periods
//   pump()                        one step of the message loop; how many messages it delivered
//   run_until(done, limit)        steps the loop, advancing the clock 1 ms whenever nothing
//                                 was delivered, until done() (true) or limit ms have passed
//   host(), clock()               the host and the clock themselves
// The previous clock is restored when the TestHost goes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/clock.h"
#include "platform/user/queue.h"
#include "platform/vbhost/host.h"

namespace melodi::test {

struct FiredEvent {
  vb::HCTL hctl;
  std::string name;
  std::vector<int32_t> args;
};

class TestHost {
public:
  explicit TestHost(const std::string& path, int16_t mode = vb::MODE_RUN)
      : host_(mode), load_status_(host_.load(path)) {}
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  bool loaded() const { return load_status_ == vbhost::Status::ok; }
  vbhost::Status load_status() const { return load_status_; }

  vb::HCTL create(std::string_view class_name) {
    vb::HCTL hctl = nullptr;
    vbhost::Status status = host_.create(class_name, &hctl);
    EXPECT_EQ(status, vbhost::Status::ok) << vbhost::describe(status);
    if (hctl == nullptr) return nullptr;
    (void)host_.on_event(
        hctl, "", [this](vb::HCTL h, std::string_view name, const std::vector<int32_t>& args) {
          events.push_back({h, std::string(name), args});
        });
    return hctl;
  }
  vbhost::Status destroy(vb::HCTL hctl) { return host_.destroy(hctl); }

  vbhost::Status set(vb::HCTL hctl, std::string_view name, std::string_view text) {
    return host_.set(hctl, name, std::string(text));
  }
  vbhost::Status set(vb::HCTL hctl, std::string_view name, const char* text) {
    return set(hctl, name, std::string_view(text));
  }
  vbhost::Status set(vb::HCTL hctl, std::string_view name, int32_t number) {
    return host_.set(hctl, name, number);
  }
  vbhost::Status read(vb::HCTL hctl, std::string_view name, vbhost::Value* out) {
    return host_.get(hctl, name, out);
  }
  std::string text(vb::HCTL hctl, std::string_view name) {
    vbhost::Value value;
    vbhost::Status status = host_.get(hctl, name, &value);
    EXPECT_EQ(status, vbhost::Status::ok) << name << ": " << vbhost::describe(status);
    const auto* text = std::get_if<std::string>(&value);
    EXPECT_TRUE(status != vbhost::Status::ok || text != nullptr) << name << " is a number";
    return text != nullptr ? *text : std::string();
  }
  int32_t number(vb::HCTL hctl, std::string_view name) {
    vbhost::Value value;
    vbhost::Status status = host_.get(hctl, name, &value);
    EXPECT_EQ(status, vbhost::Status::ok) << name << ": " << vbhost::describe(status);
    const auto* number = std::get_if<int32_t>(&value);
    EXPECT_TRUE(status != vbhost::Status::ok || number != nullptr) << name << " is a string";
    return number != nullptr ? *number : 0;
  }

  void advance(user::Millis ms) {
    for (user::Millis passed{0}; passed < ms; passed += user::Millis{1}) {
      clock_.advance(user::Millis{1});
      user::pump();
    }
  }
  int pump() { return user::pump(); }
  bool run_until(const std::function<bool()>& done, user::Millis limit) {
    user::Millis passed{0};
    while (!done()) {
      if (user::pump() > 0) continue;
      if (passed >= limit) return false;
      clock_.advance(user::Millis{1});
      passed += user::Millis{1};
    }
    return true;
  }

  vbhost::Host& host() { return host_; }
  user::ManualClock& clock() { return clock_; }

  std::vector<FiredEvent> events;

private:
  user::ManualClock clock_;
  user::ClockInstallation clock_installation_{clock_}; // before the host, gone after it
  vbhost::Host host_;
  vbhost::Status load_status_;
};

} // namespace melodi::test
