// view/text_session: one tune text as a new instance of the control and the `melodi` commands treat
// it: the record, the check, the MIDI image, every track's problems and roll, and the first
// track as Play decodes it for the speaker, with the page's transposition and tempo change.
//
// Offers, in namespace melodi::view:
//   Adjustments           the transposition (semitones) and the tempo change (quarter notes per
//                         minute) that playback asks for, applied with TuneTranspose and
//                         TuneChangeTempo
//   kTransposeRefused, kTempoRefused   the bits of TextSession::refused
//   Track                 one track: where it stands in the text (UTF-16 offsets of its first
//                         character and of the '|' or end after it), its findings (offsets made
//                         UTF-16 offsets in the whole text), its roll, and all of its decode's
//                         findings as the collector gave them, in bytes (tune/collector.h)
//   Remark                a remark on the tune: its UTF-16 offset in the whole text and its text
//   TextSession           the results for the text given last; valid until the next set_text
//     set_text(text, length, adjustments)
//                         takes length bytes of UTF-8 text (a NUL ends it sooner, as the
//                         control reads its Text): the record of a new instance given it as
//                         Text, the check, and the image in the control's two attempts; then
//                         the tracks, decoded in turn from the record as the attempt that built
//                         the image found it (as the image holds them), and Play's decode of
//                         the first track. An adjustment that a track, or the first track as
//                         Play decodes it, refuses is left out everywhere and its bit set in
//                         refused. False, with nothing changed, for a text of more than 65,535
//                         bytes (kTextMax of control/published.h)
//     adjust(adjustments) the same for the text given last, with other adjustments
//     error               MakeMidiFile's Error: 0, kErrZeroNotes or kErrWritingMidiFile
//     image, image_size   the MIDI image (image_size bytes; 0 when error is not 0)
//     tracks, play        the tracks, and the first track as Play decodes it
//     remarks             what the MIDI file makes of the tracks that their notation does not
//                         show (view/tune_notes.h), each at its UTF-16 offset in the text: the
//                         image limit first, then each track's in order
//     play_record         that decode's record, adjustments applied, for the speaker to play
//   midi_image(text, image)  the MIDI image of a NUL-terminated text alone, as set_text makes it
//                         with no adjustments (a new instance's record, the check, the two
//                         attempts), without the decodes of the tracks: its size in image, or -1
//                         where there is none (a track without notes, or too big an image)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/published.h"
#include "tune/collector.h"
#include "tune/tune.h"
#include "view/roll.h"
#include "view/tune_notes.h"

namespace melodi::view {

struct Adjustments {
  int16_t semitones = 0;
  int16_t tempo = 0;
};

inline constexpr int32_t kTransposeRefused = 1;
inline constexpr int32_t kTempoRefused = 2;

struct Track {
  int32_t start = 0;
  int32_t end = 0;
  tune::Findings findings;
  Roll roll;
  tune::TrackFindings found;
};

struct Remark {
  int32_t offset;
  std::string text;
};

struct TextSession {
  [[nodiscard]] bool set_text(const char* text, std::size_t length, Adjustments adjustments);
  void adjust(Adjustments adjustments);

  int16_t error = kErrZeroNotes; // before the first text, as for the empty one
  std::array<char, 32768> image{};
  int32_t image_size = 0;
  std::vector<Track> tracks;
  std::vector<Remark> remarks;
  Track play;
  Tune play_record{-1};
  int32_t refused = 0;

private:
  int32_t run(Adjustments adjustments);
  int32_t decode_tracks(Adjustments adjustments);
  int32_t decode_play(Adjustments adjustments);
  void first_tempo_map(const Tune& record, Roll& roll) const;
  void place(Track& track, std::size_t start, std::size_t end) const;

  std::string text_;
  std::vector<int32_t> utf16_; // the UTF-16 offset of each byte offset, the end's included
  Tune record_{-1};            // the instance's
  Tune found_{-1};             // the instance's as the image's last attempt found it
  Tune trial_{-1};             // a track's, tried with the adjustments
};

int32_t midi_image(const char* text, std::array<char, 32768>& image);

} // namespace melodi::view
