// platform/audio/sink: where synthesized audio goes.
//
// Offers, in namespace melodi::audio:
//   Sink                     mono audio at a fixed sample rate, written from one thread
//   Sink::sample_rate()      frames per second
//   Sink::write(data, n)     takes n samples in -1 to 1 (data not null when n > 0); false when
//                            the sink failed (a file that could not be written), and then for good
//   Sink::discard_pending()  drops what was written but not yet heard (a device's buffer);
//                            may be called from another thread than write
//   CaptureSink(rate)        keeps every sample in memory; samples() copies them out at any time
//   NullSink(rate)           drops every sample
// Pacing (real time or as fast as the CPU allows) is the writer's business, not the sink's:
// platform/audio/pacer.h.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace melodi::audio {

class Sink {
public:
  virtual ~Sink() = default;
  virtual int sample_rate() const = 0;
  virtual bool write(const float* data, size_t n) = 0;
  virtual void discard_pending() {}
};

class CaptureSink final : public Sink {
public:
  explicit CaptureSink(int rate) : rate_(rate) {}
  int sample_rate() const override { return rate_; }
  bool write(const float* data, size_t n) override {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), data, data + n);
    return true;
  }
  std::vector<float> samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }

private:
  int rate_;
  mutable std::mutex mutex_;
  std::vector<float> samples_;
};

class NullSink final : public Sink {
public:
  explicit NullSink(int rate) : rate_(rate) {}
  int sample_rate() const override { return rate_; }
  bool write(const float*, size_t) override { return true; }

private:
  int rate_;
};

} // namespace melodi::audio
