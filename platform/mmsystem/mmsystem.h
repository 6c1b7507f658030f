// platform/mmsystem: the multimedia functions that the control calls, for the "Sequencer" device.
//
// Offers, in namespace win (the names, records and argument order the system uses):
//   MCIERROR, MCIDEVICEID               a command's result (0 or an error number in the low 16
//                                       bits) and a device's number (0 is no device)
//   MCI_OPEN, MCI_CLOSE, MCI_PLAY, MCI_STOP, MCI_STATUS    the commands
//   MCI_WAIT, MCI_OPEN_TYPE, MCI_OPEN_ELEMENT, MCI_STATUS_ITEM    their flags
//   MCI_STATUS_MODE                     the status item "mode"; MCI_MODE_STOP (525) and
//                                       MCI_MODE_PLAY (526) are the modes it reports
//   MCI_OPEN_PARMS                      lpstrDeviceType and lpstrElementName in (not null),
//                                       wDeviceID out
//   MCI_PLAY_PARMS, MCI_GENERIC_PARMS   no field is read; the block may be null
//   MCI_STATUS_PARMS                    dwItem in, dwReturn out
//   mciSendCommand(device, command, flags, parms)   sends a command to the installed backend
//   mciGetErrorString(error, text, size)   writes the text of an error number into text (size
//                                       bytes, NUL-terminated, cut to fit; text may be null only
//                                       when size is 0), followed by ": " and the installed
//                                       backend's reason where it gives one; not 0 when the
//                                       number has a text
//   midiOutGetNumDevs()                 MIDI output devices: 1 when the sequencer can play, else 0
// And, in namespace melodi::mmsystem:
//   the error numbers of the sequencer (below), each with a text for mciGetErrorString
//   Backend                             what mciSendCommand, midiOutGetNumDevs and the reason
//                                       of mciGetErrorString come from
//   install(backend)                    installs a backend (nullptr: the default, a sequencer that
//                                       is not installed); returns the one it replaces
//   Installation                        installs a backend for the lifetime of the object
//   SequencerOptions                    what the host program chooses for the real sequencer:
//                                       the SoundFont, the audio output, real time or fast
//                                       (platform/audio/pacer.h)
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/pacer.h"
#include "platform/scoped_install.h"

namespace win {

using MCIERROR = uint32_t;
using MCIDEVICEID = uint16_t;

inline constexpr uint16_t MCI_OPEN = 0x0803;
inline constexpr uint16_t MCI_CLOSE = 0x0804;
inline constexpr uint16_t MCI_PLAY = 0x0806;
inline constexpr uint16_t MCI_STOP = 0x0808;
inline constexpr uint16_t MCI_STATUS = 0x0814;

inline constexpr uint32_t MCI_WAIT = 0x0002;
inline constexpr uint32_t MCI_OPEN_ELEMENT = 0x0200;
inline constexpr uint32_t MCI_OPEN_TYPE = 0x2000;
inline constexpr uint32_t MCI_STATUS_ITEM = 0x0100;

inline constexpr uint32_t MCI_STATUS_MODE = 4;
inline constexpr uint32_t MCI_MODE_STOP = 525;
inline constexpr uint32_t MCI_MODE_PLAY = 526;

struct MCI_OPEN_PARMS {
  uint32_t dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;
  const char* lpstrDeviceType = nullptr;
  const char* lpstrElementName = nullptr;
  const char* lpstrAlias = nullptr;
};

struct MCI_PLAY_PARMS {
  uint32_t dwCallback = 0;
  uint32_t dwFrom = 0;
  uint32_t dwTo = 0;
};

struct MCI_STATUS_PARMS {
  uint32_t dwCallback = 0;
  uint32_t dwReturn = 0;
  uint32_t dwItem = 0;
  uint32_t dwTrack = 0;
};

struct MCI_GENERIC_PARMS {
  uint32_t dwCallback = 0;
};

[[nodiscard]] MCIERROR mciSendCommand(MCIDEVICEID wDeviceID, uint16_t wMessage, uint32_t dwParam1,
                                      void* dwParam2);
int16_t mciGetErrorString(MCIERROR dwError, char* lpszErrorText, uint16_t wErrorTextSize);
uint16_t midiOutGetNumDevs();

} // namespace win

namespace melodi::mmsystem {

// Error numbers of the sequencer. They stay clear of the control's own codes (0, 500 to 511 and
// 20000 and above).
inline constexpr uint16_t kErrNotInstalled = 301;      // no sequencer backend is installed
inline constexpr uint16_t kErrNoSoundFont = 302;       // the SoundFont is missing or unreadable
inline constexpr uint16_t kErrNoSynthesizer = 303;     // libfluidsynth could not be loaded
inline constexpr uint16_t kErrSynthesizer = 304;       // the synthesizer refused to start or play
inline constexpr uint16_t kErrFileNotFound = 305;      // the element names no readable file
inline constexpr uint16_t kErrNotMidiFile = 306;       // the element is not a Standard MIDI File
inline constexpr uint16_t kErrFileTooLarge = 307;      // the element is larger than 16 MiB
inline constexpr uint16_t kErrUnknownDevice = 308;     // the device ID names no open device
inline constexpr uint16_t kErrDeviceBusy = 309;        // the sequencer is already open
inline constexpr uint16_t kErrUnknownDeviceType = 310; // a device type other than "Sequencer"
inline constexpr uint16_t kErrUnknownCommand = 311;    // a command the sequencer does not know
inline constexpr uint16_t kErrBadParameters = 312;     // a missing parameter block or flag
inline constexpr uint16_t kErrNoAudioOutput = 313;     // no audio output was chosen
inline constexpr uint16_t kErrAudioOutput = 314;       // the audio output failed while playing
inline constexpr uint16_t kErrOutOfMemory = 315;       // memory ran out during the command

// The SoundFont of Debian's timgm6mb-soundfont package, and the system's choice of a General
// MIDI SoundFont (a link that Debian's alternatives system keeps).
inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline constexpr const char* kSystemSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

} // namespace melodi::mmsystem

namespace melodi::audio {
class Sink;
}

namespace melodi::mmsystem {

struct SequencerOptions {
  std::string soundfont = kDefaultSoundFont;
  audio::Sink* sink = nullptr; // where a play goes; may be null (a play then fails), else it
                               // outlives every play
  audio::Pacing pacing = audio::Pacing::kRealTime;
};

class Backend {
public:
  virtual ~Backend() = default;
  virtual win::MCIERROR send_command(win::MCIDEVICEID device, uint16_t command, uint32_t flags,
                                     void* parms) = 0;
  virtual uint16_t midi_out_devices() = 0;
  // Why the backend returned error, where it knows more than the error's text (why a library
  // would not load); empty otherwise.
  virtual std::string error_reason(uint16_t /*error*/) { return {}; }
};

// Installs backend for every later call (nullptr restores the default); returns the previous one.
Backend* install(Backend* backend);

using Installation = ScopedInstall<Backend, install>;

} // namespace melodi::mmsystem
