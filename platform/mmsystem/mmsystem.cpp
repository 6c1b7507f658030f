// The shims of namespace win, the error texts and the default backend, a sequencer that is not
// installed. A control calls the shims with a C++ runtime of its own, which cannot unwind ours:
// out of memory, a shim gives its failure value and lets no exception out.
#include "platform/mmsystem/mmsystem.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace melodi::mmsystem {
namespace {

class AbsentBackend final : public Backend {
public:
  win::MCIERROR send_command(win::MCIDEVICEID, uint16_t, uint32_t, void*) override {
    return kErrNotInstalled;
  }
  uint16_t midi_out_devices() override { return 0; }
};

AbsentBackend absent;
constinit BackendSlot<Backend> slot(absent);

Backend& backend() {
  return slot.get();
}

struct ErrorText {
  uint16_t number;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {kErrNotInstalled, "No MIDI sequencer is installed"},
    {kErrNoSoundFont, "The sequencer's SoundFont cannot be found or read"},
    {kErrNoSynthesizer, "The synthesizer library (libfluidsynth) cannot be loaded"},
    {kErrSynthesizer, "The synthesizer failed to start or to play the file"},
    {kErrFileNotFound, "The MIDI file cannot be found or read"},
    {kErrNotMidiFile, "The file is not a Standard MIDI File"},
    {kErrFileTooLarge, "The MIDI file is too large to play"},
    {kErrUnknownDevice, "The device ID does not name an open device"},
    {kErrDeviceBusy, "The sequencer is busy with another file"},
    {kErrUnknownDeviceType, "Only the Sequencer device is available"},
    {kErrUnknownCommand, "The sequencer does not support this command"},
    {kErrBadParameters, "A parameter block or a required flag is missing"},
    {kErrNoAudioOutput, "No audio output was chosen for the sequencer"},
    {kErrAudioOutput, "The audio output failed while the sequencer played"},
    {kErrOutOfMemory, "The sequencer ran out of memory"},
};

} // namespace

Backend* install(Backend* backend) {
  return slot.install(backend);
}

} // namespace melodi::mmsystem

namespace win {

MCIERROR mciSendCommand(MCIDEVICEID wDeviceID, uint16_t wMessage, uint32_t dwParam1,
                        void* dwParam2) try {
  return melodi::mmsystem::backend().send_command(wDeviceID, wMessage, dwParam1, dwParam2);
} catch (...) {
  return melodi::mmsystem::kErrOutOfMemory;
}

// Only the low 16 bits carry the number; a text that does not fit is cut, always terminated.
int16_t mciGetErrorString(MCIERROR dwError, char* lpszErrorText, uint16_t wErrorTextSize) {
  using melodi::mmsystem::kErrorTexts;
  if (lpszErrorText == nullptr || wErrorTextSize == 0) return 0;
  lpszErrorText[0] = '\0';
  const auto number = static_cast<uint16_t>(dwError & 0xFFFF);
  const auto* row = std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                                 [number](const auto& r) { return r.number == number; });
  if (row == std::end(kErrorTexts)) return 0;
  std::string text = row->text;
  if (const std::string reason = melodi::mmsystem::backend().error_reason(number); !reason.empty())
    text += ": " + reason;
  const size_t n = std::min<size_t>(text.size(), wErrorTextSize - 1u);
  std::memcpy(lpszErrorText, text.data(), n);
  lpszErrorText[n] = '\0';
  return 1;
}

uint16_t midiOutGetNumDevs() try {
  return melodi::mmsystem::backend().midi_out_devices();
} catch (...) {
  return 0;
}

} // namespace win
