// view/roll: one decoded track as a piano roll draws it: a row of columns per note event, in
// ticks of the MIDI image (kMidiDivision of control/midifile.h a quarter note), the measures and
// the tempo map.
//
// Offers, in namespace melodi::view:
//   NoteFlag                  the bits of a note event's flags column
//   Roll                      the columns; key -1 for a rest; start, ticks and sound in ticks
//   fill_roll(tune, roll)     the record's note events and settings as the players use them: the
//                             key with the transposition added, the tempo with the tempo change
//                             added, the time a note event takes in the image (a held note's
//                             stretched) and the part of it that sounds; tempo map left empty
//   fill_tempo_map(tune, roll)  the tempo changes of the record's track built as the first track
//                             of an image: the tick where each Set Tempo event stands in it and
//                             its microseconds per quarter note; none for a track without
//                             notes, which no image holds
//   read_tempo_map(chunk, roll)  the same read from a track chunk (MTrk, its length, its
//                             events) that the builder made with tempo information: an image's
//                             first track
#pragma once

#include <cstdint>
#include <vector>

#include "control/midifile.h"
#include "tune/tune.h"

namespace melodi::view {

enum NoteFlag : int32_t {
  kFlagTie = 1,
  kFlagDot = 2,
  kFlagDotDot = 4,
  kFlagStaccato = 8,
  kFlagLegato = 16,
  kFlagHold = 32,
};

struct Roll {
  int32_t key = 0; // the record's key, semitones above C
  int32_t time_sig_top = 0;
  int32_t time_sig_bot = 0;
  int32_t hold = 0;
  int32_t debug = 0;
  int32_t measure_count = 0; // measures the decode closed
  std::vector<int32_t> midi_key, length, flags, tempo, volume, measure;
  std::vector<int32_t> start, ticks, sound;
  std::vector<int32_t> measure_start; // tick where each measure's first note event begins
  std::vector<int32_t> tempo_tick, tempo_us;
};

void fill_roll(const Tune& tune, Roll& roll);
void fill_tempo_map(const Tune& tune, Roll& roll);
void read_tempo_map(const char* chunk, Roll& roll);

} // namespace melodi::view
