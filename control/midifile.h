// control/midifile: Standard MIDI Files from tune texts.
//
// Offers (tune texts are NUL-terminated, and no pointer may be null):
//   kMidiDivision                   ticks per quarter note of every file: 96
//   kErrCreatingMidiFile (20008)    the file could not be created
//   kErrWritingMidiFile (20009)     the image could not be built or written
//   GetMidiFileString(tune, text, buf, size)  the file image of text at buf (size bytes):
//                                   a header, then one track per '|'-separated part; its
//                                   length in bytes, or -1 when it does not fit. Each part is
//                                   decoded into tune, which keeps the last part's decode
//   MakeMidiFile(name, tune, text)  writes the file image of text to the named file whole,
//                                   or leaves the file as it was; 0, 20008 or 20009
#pragma once

#include <cstdint>

#include "tune/tune.h"

inline constexpr int16_t kMidiDivision = 96;
inline constexpr int16_t kErrCreatingMidiFile = 20008;
inline constexpr int16_t kErrWritingMidiFile = 20009;

[[nodiscard]] int16_t GetMidiFileString(Tune* lpParmTune, const char* lpszParmTune,
                                        char* lpParmBuff, uint16_t nParmBuffSize);
[[nodiscard]] int16_t MakeMidiFile(const char* lpszParmFileName, Tune* lpParmTune,
                                   const char* lpszParmTune);
