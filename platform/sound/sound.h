// platform/sound: the voice-queue sound driver that the speaker player calls.
//
// Offers, in namespace win (the names and argument order the system uses; voice 1 only):
//   S_NORMAL, S_LEGATO, S_STACCATO     articulation modes of SetVoiceAccent (0, 1, 2)
//   OpenSound()                        takes the speaker; 1 (its voice count), or negative when
//                                      it cannot be had (held by another process)
//   CloseSound()                       stops, empties the queue and gives the speaker back
//   SetVoiceQueueSize(voice, bytes)    sizes the queue: a note takes 2 bytes, an accent 1, so
//                                      that 18 bytes a note hold a held dotted note's five
//                                      pieces and two accents; 0 on success
//   SetVoiceAccent(voice, tempo, volume, mode, pitch)
//                                      queues tempo (quarter notes per minute), volume (0-255)
//                                      and mode for the notes after it; pitch is ignored
//   SetVoiceNote(voice, note, length, dots)
//                                      queues a note 1-84 (any other value is a rest) lasting
//                                      1/length of a whole note; dots must be 1
//   SetVoiceThreshold(voice, notes)    the threshold status is set while fewer than notes
//                                      notes wait in the queue
//   StartSound()                       plays the queue; StopSound() silences at once and
//                                      empties it
//   GetThresholdStatus()               bit 0 set while voice 1 is below its threshold
// Results are 0 or one of the negative codes of namespace melodi::sound below.
// And, in namespace melodi::sound, the backend seam behind them:
//   Backend                            what the functions above forward to
//   install(backend)                   installs a backend (nullptr: the default, a driver that
//                                      is never available); returns the one it replaces
//   Installation                       installs a backend for the lifetime of the object
#pragma once

#include <cstdint>

#include "platform/scoped_install.h"

namespace win {

inline constexpr int16_t S_NORMAL = 0;
inline constexpr int16_t S_LEGATO = 1;
inline constexpr int16_t S_STACCATO = 2;

int16_t OpenSound();
void CloseSound();
int16_t SetVoiceQueueSize(int16_t nVoice, int16_t nBytes);
int16_t SetVoiceAccent(int16_t nVoice, int16_t nTempo, int16_t nVolume, int16_t nMode,
                       int16_t nPitch);
int16_t SetVoiceNote(int16_t nVoice, int16_t nValue, int16_t nLength, int16_t nCdots);
int16_t SetVoiceThreshold(int16_t nVoice, int16_t nNotes);
int16_t StartSound();
int16_t StopSound();
int16_t GetThresholdStatus();

} // namespace win

namespace melodi::sound {

inline constexpr int16_t kOk = 0;
inline constexpr int16_t kUnavailable = -1; // the driver is not open, or held by another process
inline constexpr int16_t kActive = -2;      // the queue cannot be resized while it plays
inline constexpr int16_t kQueueFull = -3;   // the entry was dropped
inline constexpr int16_t kBadArgument = -4; // a voice other than 1, a length below 1, ...

inline constexpr int16_t kNoteBytes = 2;   // queue bytes taken by one note
inline constexpr int16_t kAccentBytes = 1; // queue bytes taken by one accent

class Backend {
public:
  virtual ~Backend() = default;
  virtual int16_t open_sound() = 0;
  virtual void close_sound() = 0;
  virtual int16_t set_voice_queue_size(int16_t voice, int16_t bytes) = 0;
  virtual int16_t set_voice_accent(int16_t voice, int16_t tempo, int16_t volume, int16_t mode,
                                   int16_t pitch) = 0;
  virtual int16_t set_voice_note(int16_t voice, int16_t note, int16_t length, int16_t dots) = 0;
  virtual int16_t set_voice_threshold(int16_t voice, int16_t notes) = 0;
  virtual int16_t start_sound() = 0;
  virtual int16_t stop_sound() = 0;
  virtual int16_t get_threshold_status() = 0;
};

// Installs backend for every later call (nullptr restores the default); returns the previous one.
Backend* install(Backend* backend);

using Installation = ScopedInstall<Backend, install>;

} // namespace melodi::sound
