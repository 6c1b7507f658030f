// The sound driver's functions on one voice, as the real driver answers them, with no thread:
// OpenSound empties the voice and gives it its default room and threshold; the queue cannot
// be resized while it plays; StartSound lets speaker_render play it.
#include "web/speaker.h"

#include <memory>

#include "platform/sound/sound.h"
#include "platform/sound/voice.h"

namespace melodi::web {
namespace {

using sound::kBadArgument;
using sound::kOk;
using sound::kUnavailable;

// The one driver state that both the page's speaker_ functions and the win functions work on;
// voice stays null until speaker_open makes it.
struct Driver {
  std::unique_ptr<sound::Voice> voice;
  int rate = 0;
  bool open = false;
  bool started = false;
};

Driver driver;

// Started is set only by StartSound, which needs an open driver, and OpenSound refuses without a
// voice, so the short circuit keeps a null voice from being reached.
bool playing() {
  return driver.started && driver.voice->busy();
}

// A closed driver is reported before a bad voice number; kOk also tells the caller that
// driver.voice exists.
int16_t check_voice(int16_t voice) {
  if (!driver.open) return kUnavailable;
  return voice == 1 ? kOk : kBadArgument;
}

} // namespace

void speaker_open(int rate) {
  // A voice is built for one rate, so only a new rate replaces it; either way the driver ends
  // closed, and OpenSound must come before any notes.
  if (driver.rate != rate) {
    driver.voice.reset();
    driver.voice = std::make_unique<sound::Voice>(rate);
    driver.rate = rate;
  }
  driver.open = false;
  driver.started = false;
}

// Returns 0 and leaves out unwritten when nothing plays.
size_t speaker_render(float* out, size_t frames) {
  if (!playing()) return 0;
  return driver.voice->render(out, frames);
}

} // namespace melodi::web

namespace win {

using melodi::web::driver;

int16_t OpenSound() {
  if (driver.voice == nullptr || driver.open) return melodi::sound::kUnavailable;
  driver.open = true;
  driver.voice->clear();
  driver.voice->resize(melodi::sound::kDefaultQueueBytes);
  driver.voice->set_threshold(0);
  return 1;
}

void CloseSound() {
  if (!driver.open) return;
  StopSound();
  driver.open = false;
}

int16_t SetVoiceQueueSize(int16_t nVoice, int16_t nBytes) {
  if (int16_t rc = melodi::web::check_voice(nVoice); rc != melodi::sound::kOk) return rc;
  // Started alone does not block a resize: once the voice is no longer busy, the queue may change
  // without StopSound.
  return melodi::web::playing() ? melodi::sound::kActive : driver.voice->resize(nBytes);
}

// The last argument is accepted and ignored.
int16_t SetVoiceAccent(int16_t nVoice, int16_t nTempo, int16_t nVolume, int16_t nMode, int16_t) {
  if (int16_t rc = melodi::web::check_voice(nVoice); rc != melodi::sound::kOk) return rc;
  return driver.voice->add_accent(nTempo, nVolume, nMode);
}

int16_t SetVoiceNote(int16_t nVoice, int16_t nValue, int16_t nLength, int16_t nCdots) {
  if (int16_t rc = melodi::web::check_voice(nVoice); rc != melodi::sound::kOk) return rc;
  return driver.voice->add_note(nValue, nLength, nCdots);
}

int16_t SetVoiceThreshold(int16_t nVoice, int16_t nNotes) {
  if (int16_t rc = melodi::web::check_voice(nVoice); rc != melodi::sound::kOk) return rc;
  driver.voice->set_threshold(nNotes);
  return melodi::sound::kOk;
}

int16_t StartSound() {
  if (!driver.open) return melodi::sound::kUnavailable;
  driver.started = true;
  return melodi::sound::kOk;
}

// Works on a closed driver too, even before speaker_open, hence the null test; queued notes are
// dropped, not paused.
int16_t StopSound() {
  if (driver.voice != nullptr) driver.voice->clear();
  driver.started = false;
  return melodi::sound::kOk;
}

} // namespace win
