// platform/sound/speaker: the real sound driver: the driver's rules over one voice
// (platform/sound/driver.h), guarded by a lock, and the voice's queue played into an audio sink
// by a thread of its own.
//
// Offers, in namespace melodi::sound:
//   SpeakerOptions         the sink (not null, outlives the speaker; the voice sounds on each
//                          of its channels), the pacing (platform/audio/pacer.h; kManual: no
//                          thread, the caller renders with advance()), whether the speaker is
//                          exclusive, one process's at a time (as the audio device is; a file
//                          needs no such lock), and the lock file that keeps it so (empty: the
//                          user's own, speaker.lock in the private folder of
//                          platform/kernel/private_folder.h, whatever TMPDIR says)
//   Speaker(options)       a closed driver; a Backend to install for the win:: functions
//   wait_heard()           in real time, blocks until the last tone of the queue has been
//                          heard (its last frame handed to the sink and its time come), the
//                          rest of the queue being rests, or as wait_idle() until the voice
//                          falls idle; otherwise as wait_idle()
//   wait_idle()            blocks until the queue has played out and its last block is in the
//                          sink, or the voice was stopped or never started
//   sink_failed()          the sink refused a write; the queue was dropped then
//   advance(frames)        kManual only: renders up to frames frames into the sink now
//   run_seconds()          the length of the run under way: what has played of it and what the
//                          queue still holds, in seconds; 0 when the voice is idle
//   open_problem()         why the last OpenSound failed, when it was no other holder of the
//                          speaker: its thread could not start; "" otherwise
// An exclusive OpenSound takes an exclusive flock on the lock file, which the system releases
// when the holding process ends, however it ends. A lock file that is a link or not a regular
// file of this user's is refused, and so is the default one when the private folder cannot be
// had. GetThresholdStatus, while the driver's thread plays notes and the status is 0, waits for
// it to turn (at most kStatusWait), so that a caller that polls it in a loop sleeps meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/pacer.h"
#include "platform/audio/sink.h"
#include "platform/sound/driver.h"
#include "platform/sound/sound.h"

namespace melodi::sound {

struct SpeakerOptions {
  audio::Sink* sink = nullptr;
  audio::Pacing pacing = audio::Pacing::kRealTime;
  std::string lock_path;
  bool exclusive = true;
};

class Speaker final : public Backend {
public:
  static constexpr std::chrono::milliseconds kStatusWait{10};

  explicit Speaker(SpeakerOptions options);
  ~Speaker() override;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  int16_t open_sound() override;
  void close_sound() override;
  int16_t set_voice_queue_size(int16_t voice, int16_t bytes) override;
  int16_t set_voice_accent(int16_t voice, int16_t tempo, int16_t volume, int16_t mode,
                           int16_t pitch) override;
  int16_t set_voice_note(int16_t voice, int16_t note, int16_t length, int16_t dots) override;
  int16_t set_voice_threshold(int16_t voice, int16_t notes) override;
  int16_t start_sound() override;
  int16_t stop_sound() override;
  int16_t get_threshold_status() override;

  void wait_heard();
  void wait_idle();
  bool sink_failed() const;
  void advance(size_t frames);
  double run_seconds() const;
  std::string open_problem() const;

private:
  bool idle() const { return !driver_.playing() && !writing_; } // nothing more is on its way
  bool take_lock();
  void run();
  size_t render_block(std::unique_lock<std::mutex>& lock);
  bool write_block(const float* block, size_t n);

  SpeakerOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  VoiceDriver driver_;
  audio::Pacer pacer_;       // the thread's, against the clock from the start of each run
  std::string open_problem_; // why the last OpenSound failed, where it is not the lock
  int lock_fd_ = -1;         // the held lock file while open, when exclusive
  bool quit_ = false;
  bool writing_ = false; // the thread is handing a block to the sink
  bool sink_failed_ = false;
  unsigned stops_ = 0; // counts StopSound calls, so a paced wait notices one
  std::thread thread_;
};

} // namespace melodi::sound
