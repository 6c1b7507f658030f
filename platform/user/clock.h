// platform/user/clock: the clock on which timers fall due and the message loop waits.
//
// Offers, in namespace melodi::user (all times in milliseconds):
//   Clock                  now() and wait_until(t); the installed one serves the host's thread
//   ManualClock            a clock that moves only when told: advance(d), or wait_until(t),
//                          which jumps to t at once; starts at 0
//   install_clock(clock)   installs clock for every later timer (nullptr: the real clock);
//                          running timers keep what remained of their period; returns the
//                          clock it replaces (never null)
//   ClockInstallation      installs a clock for the lifetime of the object
//   clock()                the installed clock
// The real clock is the machine's monotonic clock; its wait_until returns early when a signal
// is handled, so that a loop waiting on it can look at a flag the handler set.
#pragma once

#include <chrono>

#include "platform/scoped_install.h"

namespace melodi::user {

using Millis = std::chrono::milliseconds;

class Clock {
public:
  virtual ~Clock() = default;
  virtual Millis now() = 0;
  // Returns at time t or later; may return earlier (a signal), never much later.
  virtual void wait_until(Millis t) = 0;
};

class ManualClock final : public Clock {
public:
  Millis now() override { return now_; }
  void wait_until(Millis t) override;
  void advance(Millis d) { now_ += d; }

private:
  Millis now_{0};
};

Clock* install_clock(Clock* clock);
using ClockInstallation = ScopedInstall<Clock, install_clock>;
Clock& clock();

} // namespace melodi::user
