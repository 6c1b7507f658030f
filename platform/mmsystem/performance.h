// platform/mmsystem/performance: one Standard MIDI File on a synthesizer, played by
// FluidSynth's MIDI file player into an audio sink.
//
// Offers, in namespace melodi::mmsystem:
//   Performance::create(api, options, synthesizer, file, channels_1_to_10, out)
//                       the file on a new synthesizer of synthesizer's (made at the rate of
//                       options.sink, not null; synthesizer outlives the performance); 0 and
//                       the performance in out, or kErrSynthesizer. With channels_1_to_10,
//                       events of channels 11 to 16 are dropped as they are played
//   play(wait)          plays the file from its beginning, after silencing a play still running:
//                       with wait on the calling thread until the sequence and its release tail
//                       have played (in real time: until its last block has been heard), else
//                       on a thread of its own; 0, or kErrSynthesizer /
//                       kErrAudioOutput when the synthesizer or the sink failed (then for a play
//                       on its own thread the play simply ends)
//   stop()              silences at once: ends the play, joins its thread and drops what the
//                       sink still holds; may also come from another thread during play(true)
//   playing()           a play is running
// The audio goes out in blocks of kBlockFrames frames, in stereo as FluidSynth makes it or mixed
// down to mono for a mono sink, paced as options.pacing asks (platform/audio/pacer.h; kManual
// plays as kFast).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/pacer.h"
#include "platform/mmsystem/fluid.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/mmsystem/synthesizer.h"

namespace melodi::mmsystem {

class Performance {
public:
  static constexpr size_t kBlockFrames = 512;

  [[nodiscard]] static uint16_t create(const FluidApi& api, const SequencerOptions& options,
                                       Synthesizer& synthesizer, std::vector<uint8_t> file,
                                       bool channels_1_to_10, std::unique_ptr<Performance>& out);
  ~Performance();
  Performance(const Performance&) = delete;
  Performance& operator=(const Performance&) = delete;

  [[nodiscard]] uint16_t play(bool wait);
  void stop();
  bool playing() const { return playing_; }

private:
  Performance(const FluidApi& api, const SequencerOptions& options, const Synthesizer& synthesizer,
              std::vector<uint8_t> file, bool channels_1_to_10);
  static int on_event(void* self, fluid_midi_event_t* event);
  uint16_t start_player();
  bool sequence_playing() const;
  uint16_t render();
  uint16_t render_block(float* frames, float& peak);
  bool pace(uint64_t frames);
  void release_player();

  const FluidApi& api_;
  SequencerOptions options_;
  std::vector<uint8_t> file_;
  bool channels_1_to_10_;
  const Synthesizer& synthesizer_;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr; // the current play's, null between plays
  std::atomic<bool> playing_ = false;
  std::atomic<bool> stop_ = false;
  audio::Pacer pacer_; // the play's, from the start of each render
  std::mutex mutex_;   // guards the pacing wait, so that stop() wakes it
  std::condition_variable stopped_;
  std::thread thread_;
};

} // namespace melodi::mmsystem
