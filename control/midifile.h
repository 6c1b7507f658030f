// control/midifile: Standard MIDI Files from tune texts: the image builder (midifile.cpp), which
// needs nothing of the platform, and the file writer (makemidi.cpp), which calls the host's
// strings and the file functions.
//
// Offers (tune texts are NUL-terminated, and no pointer may be null):
//   kMidiDivision                   ticks per quarter note of every file: 96
//   GetMidiFileString(tune, text, buf, size)  the file image of text at buf (size bytes):
//                                   a header, then one track per '|'-separated part; its
//                                   length in bytes, or -1 when it does not fit. Each part is
//                                   decoded into tune, which keeps the last part's decode
//   MakeMidiFile(name, tune, text)  builds the image in host strings (build_midi_image of
//                                   control/engine.h) and writes it to the named file whole,
//                                   or leaves the file as it was; 0, kErrCreatingMidiFile
//                                   (not created) or kErrWritingMidiFile (the image could
//                                   not be built or written), codes of control/published.h
#pragma once

#include <cstdint>

#include "control/published.h"
#include "tune/tune.h"

inline constexpr int16_t kMidiDivision = 96;

[[nodiscard]] int16_t GetMidiFileString(Tune* lpParmTune, const char* lpszParmTune,
                                        char* lpParmBuff, uint16_t nParmBuffSize);
[[nodiscard]] int16_t MakeMidiFile(const char* lpszParmFileName, Tune* lpParmTune,
                                   const char* lpszParmTune);
