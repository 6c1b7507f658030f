// platform/audio/sink: where synthesized audio goes.
//
// Offers, in namespace melodi::audio:
//   Sink                     audio at a fixed sample rate and channel count, written from one
//                            thread
//   Sink::sample_rate()      frames per second
//   Sink::channels()         samples in a frame: 1 (mono) or 2 (stereo, left then right)
//   Sink::write(data, n)     takes n frames of channels() samples each, in -1 to 1 (data not
//                            null when n > 0); false when the sink failed (a file that could
//                            not be written), and then for good
//   Sink::discard_pending()  drops what was written but not yet heard (a device's buffer);
//                            may be called from another thread than write
//   Sink::held()             how long the sink has been held (paused) in all; a writer that
//                            paces itself in real time adds it to its clock. Zero for a sink
//                            that is never held
//   CaptureSink(rate, channels)  keeps every sample in memory; samples() copies them out at any
//                            time
//   NullSink(rate, channels) drops every sample
// Pacing (real time or as fast as the CPU allows) is the writer's business, not the sink's:
// platform/audio/pacer.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <vector>

namespace melodi::audio {

class Sink {
public:
  virtual ~Sink() = default;
  virtual int sample_rate() const = 0;
  virtual int channels() const { return 1; }
  virtual bool write(const float* data, size_t n) = 0;
  virtual void discard_pending() {}
  virtual std::chrono::nanoseconds held() const { return {}; }
};

class CaptureSink final : public Sink {
public:
  explicit CaptureSink(int rate, int channels = 1) : rate_(rate), channels_(channels) {}
  int sample_rate() const override { return rate_; }
  int channels() const override { return channels_; }
  bool write(const float* data, size_t n) override {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), data, data + n * static_cast<size_t>(channels_));
    return true;
  }
  std::vector<float> samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }

private:
  int rate_;
  int channels_;
  mutable std::mutex mutex_;
  std::vector<float> samples_;
};

class NullSink final : public Sink {
public:
  explicit NullSink(int rate, int channels = 1) : rate_(rate), channels_(channels) {}
  int sample_rate() const override { return rate_; }
  int channels() const override { return channels_; }
  bool write(const float*, size_t) override { return true; }

private:
  int rate_;
  int channels_;
};

} // namespace melodi::audio
