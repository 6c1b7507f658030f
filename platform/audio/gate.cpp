// The gate. A held writer sleeps in short steps rather than on a condition variable, as the
// hold is released from a signal handler, which cannot notify one; while the program is
// stopped nothing runs anyway.
#include "platform/audio/gate.h"

#include <time.h>

#include <algorithm>
#include <thread>

namespace melodi::audio {
namespace {

constexpr std::chrono::milliseconds kHeldStep{5};

// The monotonic clock in nanoseconds, never 0; clock_gettime may be called from a signal
// handler.
int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::max<int64_t>(1, int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
}

} // namespace

void GateSink::hold() {
  int64_t not_held = 0;
  held_since_.compare_exchange_strong(not_held, now_ns());
}

void GateSink::release() {
  const int64_t since = held_since_.exchange(0);
  if (since != 0) held_total_.fetch_add(now_ns() - since);
}

std::chrono::nanoseconds GateSink::held() const {
  const int64_t since = held_since_.load();
  return std::chrono::nanoseconds(held_total_.load() + (since != 0 ? now_ns() - since : 0));
}

// Waits while the gate is held; false when it is closed.
bool GateSink::wait_while_held() const {
  while (held_since_.load() != 0 && !closed_.load())
    std::this_thread::sleep_for(kHeldStep);
  return !closed_.load();
}

bool GateSink::write(const float* data, size_t n) {
  if (!wait_while_held()) {
    if (!drained_.exchange(true)) inner_.discard_pending();
    return false;
  }
  if (gain_ == 1.0f) return inner_.write(data, n);
  scaled_.resize(n * static_cast<size_t>(channels()));
  std::transform(data, data + scaled_.size(), scaled_.begin(),
                 [this](float sample) { return sample * gain_; });
  return inner_.write(scaled_.data(), n);
}

} // namespace melodi::audio
