// platform/audio/relay: a sink that stands for whichever sink it is given now, so that the
// writers made once for a run (the speaker, the sequencer) play each tune into its own output.
//
// Offers, in namespace melodi::audio:
//   RelaySink(rate, channels)  passes every write on to the sink of the moment; with none, a
//                              write fails
//   connect(sink)              the sink of the moment (null: none), at the rate and channels of
//                              the relay; changed only while nothing is written
#pragma once

#include <atomic>

#include "platform/audio/sink.h"

namespace melodi::audio {

class RelaySink final : public Sink {
public:
  RelaySink(int rate, int channels) : rate_(rate), channels_(channels) {}
  int sample_rate() const override { return rate_; }
  int channels() const override { return channels_; }
  bool write(const float* data, size_t n) override {
    Sink* sink = sink_.load();
    return sink != nullptr && sink->write(data, n);
  }
  void discard_pending() override {
    if (Sink* sink = sink_.load()) sink->discard_pending();
  }
  void connect(Sink* sink) { sink_.store(sink); }

private:
  int rate_;
  int channels_;
  std::atomic<Sink*> sink_ = nullptr;
};

} // namespace melodi::audio
