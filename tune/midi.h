// tune/midi: encoders of Standard MIDI File track events into a caller's byte buffer.
//
// Offers (positions and sizes in bytes, delta times in ticks; buffers must not be null):
//   IntelToMotorolaLong(l)        l with its four bytes in reverse order
//   VarLenNumOut(buf, i, l)       writes l (0 to 2^28 - 1) as a variable-length quantity at i,
//                                 1 to 4 bytes, no room check; returns the position after it
//   MidiWinType(...)              Sequencer-Specific meta event with the ID 00 00 41
//   MidiMTrkEnd(...)              End of Track meta event
//   MidiTempoEvent(..., nTempo)   Set Tempo for nTempo quarter notes per minute
//   MidiControlChangeVol(..., ch, vol)  Channel Volume (controller 7) on channel ch (0 to 15)
//   MidiProgramChange(..., ch, voice)   Program Change on channel ch
//   MidiNoteOn(..., note)         Note On, velocity 127, on channels 1 and 13
//   MidiNoteOff(..., note)        Note On, velocity 0, on channels 1 and 13
//   PwrOf2(dd)                    base-2 logarithm of a time-signature denominator, 0 if none
// Every Midi* event encoder takes (buffer, buffer size, position, delta time, ...) and returns
// the position after the event, or -1 without writing anything when the event might not fit:
// each reserves its fixed bytes plus 3 per delta time. A position of -1 is handed on, so that
// a caller may chain calls and test once at the end. No running status is used.
#pragma once

#include <cstdint>

int32_t IntelToMotorolaLong(int32_t lIn);
int16_t VarLenNumOut(char* lpOutBuf, int16_t iOutBuf, int32_t lValue);

[[nodiscard]] int16_t MidiWinType(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                                  int32_t lDeltaTime);
[[nodiscard]] int16_t MidiMTrkEnd(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                                  int32_t lDeltaTime);
[[nodiscard]] int16_t MidiTempoEvent(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                                     int32_t lDeltaTime, int16_t nTempoQNpMin);
[[nodiscard]] int16_t MidiControlChangeVol(char* lpParmBuff, int16_t nParmBuffSize,
                                           int16_t nBuffIndx, int32_t lDeltaTime, int16_t nChannel,
                                           int16_t nVolume);
[[nodiscard]] int16_t MidiProgramChange(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                                        int32_t lDeltaTime, int16_t nChannel, int16_t nVoice);
[[nodiscard]] int16_t MidiNoteOn(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                                 int32_t lDeltaTime, int16_t nNote);
[[nodiscard]] int16_t MidiNoteOff(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                                  int32_t lDeltaTime, int16_t nNote);

int8_t PwrOf2(int8_t cTimeSigDD);

// The largest microseconds-per-quarter value a Set Tempo event holds; slower tempos get it.
inline constexpr int32_t kMidiSlowestTempo = 0xFFFFFF;
