// platform/audio/gate: the program's last stage before its output: a gain, and a pause and a
// stop that a signal handler may work.
//
// Offers, in namespace melodi::audio:
//   GateSink(inner, gain)  passes what is written on to inner (which outlives it), every sample
//                          times gain (1 passes them as they are); rate and channels are inner's
//   close()                refuses every write from now on, for good; the first write refused
//                          drops what inner still holds
//   hold()                 holds the writer: a write waits until release() or close()
//   release()              lets the writer go on
//   held()                 the time held in all, a hold under way included
// close(), hold() and release() may be called from a signal handler: they touch only lock-free
// atomics and the monotonic clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/audio/sink.h"

namespace melodi::audio {

class GateSink final : public Sink {
public:
  GateSink(Sink& inner, float gain) : inner_(inner), gain_(gain) {}
  int sample_rate() const override { return inner_.sample_rate(); }
  int channels() const override { return inner_.channels(); }
  bool write(const float* data, size_t n) override;
  void discard_pending() override { inner_.discard_pending(); }
  std::chrono::nanoseconds held() const override;

  void close() { closed_.store(true); }
  void hold();
  void release();

private:
  bool wait_while_held() const;

  Sink& inner_;
  float gain_;
  std::vector<float> scaled_; // the writer's samples times gain_
  std::atomic<bool> closed_{false};
  std::atomic<bool> drained_{false};
  std::atomic<int64_t> held_since_{0}; // monotonic nanoseconds when the hold began; 0: not held
  std::atomic<int64_t> held_total_{0}; // nanoseconds held by the holds that ended
};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

} // namespace melodi::audio
