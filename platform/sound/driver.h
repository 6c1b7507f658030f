// platform/sound/driver: the sound driver's rules over its one voice, with no thread and no
// lock: what OpenSound, SetVoiceQueueSize, SetVoiceAccent, SetVoiceNote, SetVoiceThreshold,
// StartSound, StopSound and GetThresholdStatus answer (platform/sound/sound.h). The real driver
// (platform/sound/speaker.h) guards one and plays it on a thread of its own; the web module's
// speaker forwards to one and renders it when the page asks.
//
// Offers, in namespace melodi::sound:
//   VoiceDriver(rate)         a closed driver whose voice plays at rate Hz
//   open()                    kUnavailable when open already; else empties the voice, gives it
//                             its default room and threshold 0, and returns 1
//   close()                   stops the voice, and the driver is closed; nothing when closed
//   is_open()
//   set_queue_size(voice, bytes), set_accent(voice, tempo, volume, mode),
//   set_note(voice, note, length, dots), set_threshold(voice, notes)
//                             the queue's entries and settings (platform/sound/voice.h);
//                             kUnavailable while closed, kBadArgument for a voice other than 1,
//                             kActive for a resize while the voice plays
//   start()                   lets the voice play; kUnavailable while closed
//   stop()                    silences the voice and empties its queue
//   threshold_status()        1 while fewer notes than the threshold wait, else 0
//   playing()                 started, and a piece still sounds or a note waits
//   voice()                   the voice, to render and to measure
#pragma once

#include <cstdint>

#include "platform/sound/sound.h"
#include "platform/sound/voice.h"

namespace melodi::sound {

class VoiceDriver {
public:
  explicit VoiceDriver(int sample_rate) : voice_(sample_rate) {}

  int16_t open();
  void close();
  bool is_open() const { return open_; }
  int16_t set_queue_size(int16_t voice, int16_t bytes);
  int16_t set_accent(int16_t voice, int16_t tempo, int16_t volume, int16_t mode);
  int16_t set_note(int16_t voice, int16_t note, int16_t length, int16_t dots);
  int16_t set_threshold(int16_t voice, int16_t notes);
  int16_t start();
  void stop();
  int16_t threshold_status() const { return voice_.below_threshold() ? 1 : 0; }
  bool playing() const { return started_ && voice_.busy(); }

  Voice& voice() { return voice_; }
  const Voice& voice() const { return voice_; }

private:
  int16_t check_voice(int16_t voice) const;

  Voice voice_;
  bool open_ = false;
  bool started_ = false;
};

} // namespace melodi::sound
