// control/published: what the control publishes to the programs that use it, as a control's
// constants file does. The control itself and host programs include this one header, so the
// numbers and texts a program shows are the control's own.
//
// Offers (header only, no code to link):
//   kErrSuccess ... kErrUnknown   the values of Error: 0, 20000 to 20003, 20008, 20009, 20199
//                                 (any other value is an MCI error number of the sequencer)
//   error_text(err)               ErrorMessage of a value in that table; null for any other
//   info_text(code)               InfoMessage of an information code (the decoder's kInfo*
//                                 codes, tune/tune.h); "Unknown error" for any other code
//   kFileNameMax                  143, the longest FileName the control takes whole: it copies
//                                 the name into a buffer of 144 bytes and cuts a longer one
//   kTextMax                      65535, the longest Text: a host string holds no more bytes
//   kDefaultText                  the Text of a new instance
#pragma once

#include <cstddef>
#include <cstdint>

#include "tune/tune.h"

inline constexpr int16_t kErrSuccess = 0;
inline constexpr int16_t kErrInvalidCommand = 20000;
inline constexpr int16_t kErrTunePlaying = 20001;
inline constexpr int16_t kErrSpeakerBusy = 20002;
inline constexpr int16_t kErrZeroNotes = 20003;
inline constexpr int16_t kErrCreatingMidiFile = 20008;
inline constexpr int16_t kErrWritingMidiFile = 20009;
inline constexpr int16_t kErrUnknown = 20199;

inline constexpr std::size_t kFileNameMax = 143;
inline constexpr std::size_t kTextMax = 65535;
inline constexpr char kDefaultText[] = "T120 O3 L4";

namespace melodi::published {

struct CodeText {
  int code;
  const char* text;
};

inline constexpr CodeText kErrorTexts[] = {
    {kErrSuccess, "Success"},
    {kErrInvalidCommand, "Invalid Command"},
    {kErrTunePlaying, "Command not accepted, tune playing"},
    {kErrSpeakerBusy, "The Speaker Device is currently busy, try again later"},
    {kErrZeroNotes, "A tune track(s) contained zero notes"},
    {kErrCreatingMidiFile, "Error creating MIDI file"},
    {kErrWritingMidiFile, "Error writing MIDI file"},
    {kErrUnknown, "Unknown Error"},
};

inline constexpr CodeText kInfoTexts[] = {
    {kInfoSuccess, "Success"},
    {kInfoTooManyNotes, "Maximum number of notes exceeded"},
    {kInfoInvalidShapedNote, "Invalid shaped note"},
    {kInfoInvalidNote, "Invalid note"},
    {kInfoMeasureTooLong, "Measure too long"},
    {kInfoInvalidLength, "Invalid length"},
    {kInfoInvalidOptionM, "Invalid option after M"},
    {kInfoInvalidOptionN, "Invalid option after N"},
    {kInfoOctaveBelow, "Octave set below minimum"},
    {kInfoOctaveAbove, "Octave set above maximum"},
    {kInfoInvalidCharacter, "Invalid character"},
    {kInfoMeasureIncorrect, "Measure length is incorrect"},
    {kInfoUnknown, "Unknown error"},
};

template <std::size_t N>
constexpr const char* find_text(const CodeText (&table)[N], int code) {
  for (const CodeText& row : table)
    if (row.code == code) return row.text;
  return nullptr;
}

constexpr const char* error_text(int err) {
  return find_text(kErrorTexts, err);
}

constexpr const char* info_text(int code) {
  const char* text = find_text(kInfoTexts, code);
  return text != nullptr ? text : find_text(kInfoTexts, kInfoUnknown);
}

} // namespace melodi::published
