// The sound driver's functions forwarded to one driver (platform/sound/driver.h), the rules the
// real driver keeps, with no thread: the page renders the started queue a chunk at a time.
#include "web/speaker.h"

#include <memory>

#include "platform/sound/driver.h"
#include "platform/sound/sound.h"

namespace melodi::web {
namespace {

// The driver of the play under way, made again when the page's sample rate changes; none before
// the first speaker_open, so that OpenSound fails as for a speaker held elsewhere.
struct Speaker {
  std::unique_ptr<sound::VoiceDriver> driver;
  int rate = 0;
};

Speaker speaker;

// What the driver answers, or kUnavailable before the first speaker_open.
template <typename Call>
int16_t answer(Call call) {
  return speaker.driver == nullptr ? sound::kUnavailable : call(*speaker.driver);
}

} // namespace

void speaker_open(int rate) {
  if (speaker.rate != rate) {
    speaker.driver.reset();
    speaker.driver = std::make_unique<sound::VoiceDriver>(rate);
    speaker.rate = rate;
  }
  speaker.driver->close();
}

size_t speaker_render(float* out, size_t frames) {
  if (speaker.driver == nullptr || !speaker.driver->playing()) return 0;
  return speaker.driver->voice().render(out, frames);
}

} // namespace melodi::web

namespace win {

using melodi::sound::VoiceDriver;
using melodi::web::answer;
using melodi::web::speaker;

int16_t OpenSound() {
  return answer([](VoiceDriver& driver) { return driver.open(); });
}

void CloseSound() {
  if (speaker.driver != nullptr) speaker.driver->close();
}

int16_t SetVoiceQueueSize(int16_t nVoice, int16_t nBytes) {
  return answer([&](VoiceDriver& driver) { return driver.set_queue_size(nVoice, nBytes); });
}

int16_t SetVoiceAccent(int16_t nVoice, int16_t nTempo, int16_t nVolume, int16_t nMode, int16_t) {
  return answer(
      [&](VoiceDriver& driver) { return driver.set_accent(nVoice, nTempo, nVolume, nMode); });
}

int16_t SetVoiceNote(int16_t nVoice, int16_t nValue, int16_t nLength, int16_t nCdots) {
  return answer(
      [&](VoiceDriver& driver) { return driver.set_note(nVoice, nValue, nLength, nCdots); });
}

int16_t SetVoiceThreshold(int16_t nVoice, int16_t nNotes) {
  return answer([&](VoiceDriver& driver) { return driver.set_threshold(nVoice, nNotes); });
}

int16_t StartSound() {
  return answer([](VoiceDriver& driver) { return driver.start(); });
}

int16_t StopSound() {
  if (speaker.driver != nullptr) speaker.driver->stop();
  return melodi::sound::kOk;
}

} // namespace win
