// The installed clock: the machine's monotonic clock unless a test or the host installs another.
#include "platform/user/clock.h"

#include <algorithm>
#include <ctime>

#include "platform/scoped_install.h"
#include "platform/user/state.h"

namespace melodi::user {
namespace {

class RealClock final : public Clock {
public:
  Millis now() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Millis{static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000};
  }
  // One absolute sleep, not resumed after a signal: the caller looks again and waits again.
  void wait_until(Millis t) override {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.count() / 1000);
    ts.tv_nsec = static_cast<long>(t.count() % 1000) * 1000000;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
  }
};

RealClock real_clock;
constinit BackendSlot<Clock> slot(real_clock);

} // namespace

void ManualClock::wait_until(Millis t) {
  now_ = std::max(now_, t);
}

Clock* install_clock(Clock* clock) {
  const Millis then = slot.get().now();
  Clock* previous = slot.install(clock);
  const Millis now = slot.get().now();
  for (detail::Timer& timer : detail::state().timers)
    timer.due = now + std::max(Millis{0}, timer.due - then);
  return previous;
}

Clock& clock() {
  return slot.get();
}

} // namespace melodi::user
