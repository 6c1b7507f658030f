// The control's steps on its Tune record, for the control and the web module alike.
#include "control/engine.h"

#include "control/midifile.h"

namespace melodi::control {
namespace {

constexpr uint16_t kBufferStep = 16384; // attempt i builds in i x 16,384 bytes
constexpr int kAttempts = 2;

} // namespace

void new_record(Tune& tune) {
  tune.TuneInit();
}

void take_text(Tune& tune, const char* text) {
  tune.TuneDecode(text, nullptr);
}

// Each attempt builds the whole image again, decoding every track from the record as the attempt
// before left it.
int16_t build_midi_image(Tune& tune, const char* text, ImageBuffers& buffers) {
  for (int i = 1; i <= kAttempts; ++i) {
    const auto size = static_cast<uint16_t>(i * kBufferStep);
    const std::span<char> buffer = buffers.take(size);
    if (buffer.size() < size) return -1;
    const int16_t length = GetMidiFileString(&tune, text, buffer.data(), size);
    if (length != -1) return length;
    buffers.release();
  }
  return -1;
}

void decode_for_play(Tune& tune, const char* text) {
  new_record(tune);
  take_text(tune, text);
}

} // namespace melodi::control
