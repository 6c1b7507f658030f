// view/score: a tune as standard notation, written as MusicXML 4.0 (partwise, one part a track)
// from the tracks as the control decodes them for its MIDI image, so that the score and the
// MIDI file cannot disagree on a note's pitch or place.
//
// Offers, in namespace melodi::view:
//   ScoreTrack                  one track decoded among the tracks, and what its decode found:
//                               the record; for each note event the byte offset in the track of
//                               the character that begins it, that character and the one after
//                               it (the name and its sign), and the key, the time signature and
//                               the measure length (0 before a TS) in force there; every problem (code and byte offset in the track);
//                               the track's byte offsets in the whole text
//   Score                       the tracks of a text, and the check MakeMidiFile makes first
//                               (0, or kErrZeroNotes of control/published.h: it writes nothing)
//   score_tracks(text)          every track of text (NUL-terminated, not null), split at every
//                               '|' as the control splits them and decoded in turn from the
//                               record a new instance given the text holds before MakeMidiFile
//   kScoreDivisions             divisions of a quarter note in the score: 192, so that every
//                               length, dot and triplet of the notation is a whole number
//   measure_of(track, offset)   index of the measure (0 the first) that holds the byte offset in
//                               the track: the measure of the last note event beginning at or
//                               before it, 0 when none does
//   score_musicxml(tracks, title)
//                               the MusicXML document of the tracks, titled title (any bytes;
//                               escaped); one part a track, each on a staff of its own. Note
//                               event n of track t has the id "tTnN" (0-based); the first part's
//                               measure i (0-based, the record's measure number) the id "mI"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tune/tune.h"

namespace melodi::view {

struct ScoreTrack {
  Tune record{-1};
  std::vector<int32_t> note_offset;
  std::vector<char> note_name, note_sign;
  std::vector<int16_t> note_key;                    // semitone of the tonic above C, -1 to 12
  std::vector<int8_t> note_time_top, note_time_bot; // the time signature in force
  std::vector<int16_t> note_measure; // the measure length in force, 192nds; 0 without TS
  std::vector<int32_t> problem_code, problem_offset;
  std::size_t start = 0, end = 0; // the track's first byte and its '|' or end in the text
};

inline constexpr int32_t kScoreDivisions = 192;

struct Score {
  int16_t check = 0;
  std::vector<ScoreTrack> tracks;
};

Score score_tracks(const char* text);
int32_t measure_of(const ScoreTrack& track, int32_t offset);
std::string score_musicxml(std::span<const ScoreTrack> tracks, std::string_view title);

} // namespace melodi::view
