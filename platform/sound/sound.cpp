// The shims of namespace win and the default backend, a driver that is never available.
// A control calls the shims with a C++ runtime of its own, which cannot unwind ours: out of
// memory, a shim answers as a driver that cannot be had and lets no exception out.
#include "platform/sound/sound.h"

namespace melodi::sound {
namespace {

class AbsentBackend final : public Backend {
public:
  int16_t open_sound() override { return kUnavailable; }
  void close_sound() override {}
  int16_t set_voice_queue_size(int16_t, int16_t) override { return kUnavailable; }
  int16_t set_voice_accent(int16_t, int16_t, int16_t, int16_t, int16_t) override {
    return kUnavailable;
  }
  int16_t set_voice_note(int16_t, int16_t, int16_t, int16_t) override { return kUnavailable; }
  int16_t set_voice_threshold(int16_t, int16_t) override { return kUnavailable; }
  int16_t start_sound() override { return kUnavailable; }
  int16_t stop_sound() override { return kOk; }
  int16_t get_threshold_status() override { return 1; } // nothing queued: below any threshold
};

AbsentBackend absent;
constinit BackendSlot<Backend> slot(absent);

Backend& backend() {
  return slot.get();
}

} // namespace

Backend* install(Backend* backend) {
  return slot.install(backend);
}

} // namespace melodi::sound

namespace win {

using melodi::sound::backend;
using melodi::sound::kUnavailable;

// Out of memory in a backend: kUnavailable, and no exception into the control that asked.
int16_t OpenSound() try { return backend().open_sound(); } catch (...) {
  return kUnavailable;
}
void CloseSound() try { backend().close_sound(); } catch (...) {
  // out of memory: nothing more can be done for a close
}
int16_t SetVoiceQueueSize(int16_t nVoice, int16_t nBytes) try {
  return backend().set_voice_queue_size(nVoice, nBytes);
} catch (...) {
  return kUnavailable;
}
int16_t SetVoiceAccent(int16_t nVoice, int16_t nTempo, int16_t nVolume, int16_t nMode,
                       int16_t nPitch) try {
  return backend().set_voice_accent(nVoice, nTempo, nVolume, nMode, nPitch);
} catch (...) {
  return kUnavailable;
}
int16_t SetVoiceNote(int16_t nVoice, int16_t nValue, int16_t nLength, int16_t nCdots) try {
  return backend().set_voice_note(nVoice, nValue, nLength, nCdots);
} catch (...) {
  return kUnavailable;
}
int16_t SetVoiceThreshold(int16_t nVoice, int16_t nNotes) try {
  return backend().set_voice_threshold(nVoice, nNotes);
} catch (...) {
  return kUnavailable;
}
int16_t StartSound() try { return backend().start_sound(); } catch (...) {
  return kUnavailable;
}
int16_t StopSound() try { return backend().stop_sound(); } catch (...) {
  return kUnavailable;
}
// Out of memory, 1: nothing is known to be queued.
int16_t GetThresholdStatus() try { return backend().get_threshold_status(); } catch (...) {
  return 1;
}

} // namespace win
