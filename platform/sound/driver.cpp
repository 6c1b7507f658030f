// The driver's queue rules: a closed driver takes nothing, voice 1 is the only voice, and the
// queue keeps its size while it plays.
#include "platform/sound/driver.h"

namespace melodi::sound {

// Leaves started_ alone: it is false here, as it begins so and close() resets it through stop().
int16_t VoiceDriver::open() {
  if (open_) return kUnavailable;
  open_ = true;
  voice_.clear();
  voice_.resize(kDefaultQueueBytes);
  voice_.set_threshold(0);
  return 1;
}

void VoiceDriver::close() {
  if (!open_) return;
  stop();
  open_ = false;
}

// Being closed is tested first, so voice 2 on a closed driver gives kUnavailable, not
// kBadArgument.
int16_t VoiceDriver::check_voice(int16_t voice) const {
  if (!open_) return kUnavailable;
  return voice == 1 ? kOk : kBadArgument;
}

int16_t VoiceDriver::set_queue_size(int16_t voice, int16_t bytes) {
  if (int16_t rc = check_voice(voice); rc != kOk) return rc;
  // A started voice that has run dry is not playing(), so it can still be resized.
  return playing() ? kActive : voice_.resize(bytes);
}

int16_t VoiceDriver::set_accent(int16_t voice, int16_t tempo, int16_t volume, int16_t mode) {
  if (int16_t rc = check_voice(voice); rc != kOk) return rc;
  return voice_.add_accent(tempo, volume, mode);
}

int16_t VoiceDriver::set_note(int16_t voice, int16_t note, int16_t length, int16_t dots) {
  if (int16_t rc = check_voice(voice); rc != kOk) return rc;
  return voice_.add_note(note, length, dots);
}

int16_t VoiceDriver::set_threshold(int16_t voice, int16_t notes) {
  if (int16_t rc = check_voice(voice); rc != kOk) return rc;
  voice_.set_threshold(notes);
  return kOk;
}

// An empty queue is no error: started_ stays set, and a note queued later plays without another
// start.
int16_t VoiceDriver::start() {
  if (!open_) return kUnavailable;
  started_ = true;
  return kOk;
}

// Clearing started_ makes notes queued afterwards wait for a new start().
void VoiceDriver::stop() {
  voice_.clear();
  started_ = false;
}

} // namespace melodi::sound
