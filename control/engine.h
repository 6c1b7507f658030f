// control/engine: what the control does with its Tune record at each of its steps, with no host
// in it. The control (ctlproc.cpp, playback.cpp, makemidi.cpp) and the web module (web/) both
// call these, so that the two give one tune the same record, the same check and the same image.
//
// Offers, in namespace melodi::control (tune texts are NUL-terminated and not null; the Tune
// record is the caller's, and keeps what the last step decoded):
//   new_record(tune)               a new instance's record: TuneInit. Its Text, the default
//                                  text kDefaultText of control/published.h unless the host
//                                  could not keep it, then goes to take_text
//   take_text(tune, text)          a change of Text: its first track decoded into the record as
//                                  it stands, with the settings earlier decodes left
//   check_every_track(tune, text)  the check before Play and MakeMidiFile, every track must hold
//                                  notes: 0 or kErrZeroNotes (control/trackcheck.h)
//   ImageBuffers                   where the MIDI image is built: the host's buffers, one for
//                                  each attempt
//   build_midi_image(tune, text, buffers)
//                                  the Standard MIDI File image of text (GetMidiFileString of
//                                  control/midifile.h), built in a buffer of 16,384 bytes and,
//                                  when it does not fit, again from the start in one of 32,768;
//                                  its length in the buffer last taken, or -1 when it fits
//                                  neither or a buffer could not be had
//   decode_for_play(tune, text)    Play's decode: TuneInit, then the first track decoded afresh
#pragma once

#include <cstdint>
#include <span>

#include "control/trackcheck.h"
#include "tune/tune.h"

namespace melodi::control {

class ImageBuffers {
public:
  // A buffer of size bytes for the next attempt, or an empty span when none can be had.
  virtual std::span<char> take(uint16_t size) = 0;
  // The buffer taken last did not hold the image: it may go before the next is taken.
  virtual void release() = 0;

protected:
  ~ImageBuffers() = default;
};

void new_record(Tune& tune);
void take_text(Tune& tune, const char* text);
[[nodiscard]] int16_t build_midi_image(Tune& tune, const char* text, ImageBuffers& buffers);
void decode_for_play(Tune& tune, const char* text);

} // namespace melodi::control
