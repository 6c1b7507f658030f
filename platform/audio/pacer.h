// platform/audio/pacer: keeps a writer of audio in time with the listener, so that a sink that
// plays in real time never holds much more than what is about to be heard.
//
// Offers, in namespace melodi::audio:
//   Pacing                 kRealTime (audio written as it is heard), kFast (as fast as the CPU
//                          allows) or kManual (no thread of the writer's own: its owner renders
//                          on demand, as the speaker's advance(); a writer that has no such
//                          call, the sequencer, runs as with kFast)
//   Pacer(pacing, sink)    paces audio written into sink (which outlives the pacer), at its
//                          rate (above 0)
//   Pacer::kLead           how far ahead of the listener real-time audio is written
//   begin(now)             a run of audio begins: its first frame is heard at now
//   due(frames)            when the frame of the run at index frames may be written: kLead
//                          before it is heard, later by as long as the sink has been held
//                          since the run began, so that a paused play resumes where it stopped
//   wait(lock, changed, frames, stopped)
//                          in real time, waits on changed (lock holding its mutex) until the
//                          frame at index frames is due or stopped() holds; otherwise returns at
//                          once. True when the frame may be written, false when stopped() held
// The writer's own thread waits, on its own condition variable, so that whatever stops it (a
// Stop, a close) wakes it through the same notify it already sends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/audio/sink.h"

namespace melodi::audio {

enum class Pacing { kRealTime, kFast, kManual };

class Pacer {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLead{50};

  Pacer(Pacing pacing, const Sink& sink)
      : pacing_(pacing), sink_(sink), rate_(sink.sample_rate()) {}

  void begin(Clock::time_point now) {
    origin_ = now;
    held_at_origin_ = sink_.held();
  }

  Clock::time_point due(int64_t frames) const {
    const std::chrono::duration<double> heard(static_cast<double>(frames) / rate_);
    return origin_ + std::chrono::duration_cast<Clock::duration>(heard) +
           (sink_.held() - held_at_origin_) - kLead;
  }

  template <typename Stopped>
  bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int64_t frames,
            Stopped stopped) const {
    if (pacing_ != Pacing::kRealTime) return !stopped();
    return !changed.wait_until(lock, due(frames), stopped);
  }

private:
  Pacing pacing_;
  const Sink& sink_;
  double rate_; // frames per second
  Clock::time_point origin_;
  std::chrono::nanoseconds held_at_origin_{0}; // the sink's held() when the run began
};

} // namespace melodi::audio
