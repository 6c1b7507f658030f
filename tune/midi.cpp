// The MIDI event encoders. Each writes a whole event (or event pair) or nothing.
#include "tune/midi.h"

namespace {

constexpr int kDeltaReserve = 3; // bytes reserved per delta time: any delta below 2^21 ticks

// Number of bytes VarLenNumOut writes for lValue.
int var_len_size(int32_t lValue) {
  int size = 1;
  while ((lValue >>= 7) > 0)
    ++size;
  return size;
}

// Whether an event of nFixed bytes after its delta time has room at nBuffIndx. The delta
// reserve covers every delta the track builder makes; a longer one is counted in full, so
// that no call ever writes past the buffer.
bool has_room(int16_t nParmBuffSize, int16_t nBuffIndx, int32_t lDeltaTime, int nFixed) {
  if (nBuffIndx < 0) return false;
  int delta = var_len_size(lDeltaTime);
  int reserve = nFixed + (delta > kDeltaReserve ? delta : kDeltaReserve);
  return nBuffIndx + reserve <= nParmBuffSize;
}

// Appends bytes at nBuffIndx, which has room for them; returns the position after them.
template <typename... Bytes>
int16_t Put(char* lpParmBuff, int16_t nBuffIndx, Bytes... bytes) {
  ((lpParmBuff[nBuffIndx++] = static_cast<char>(bytes)), ...);
  return nBuffIndx;
}

// Microseconds per quarter note at nTempoQNpMin, as a Set Tempo event holds it. The
// quotient is rounded to single precision first, so tempos 7 and 151 round up. Tempos too
// slow for 24 bits, and tempos of 0 or below, which have no such value, get the slowest.
int32_t us_per_quarter_note(int16_t nTempoQNpMin) {
  if (nTempoQNpMin <= 0) return kMidiSlowestTempo;
  float fUsPerQN = 60000000.0f / static_cast<float>(nTempoQNpMin);
  auto lWork = static_cast<int32_t>(fUsPerQN);
  return lWork > kMidiSlowestTempo ? kMidiSlowestTempo : lWork;
}

} // namespace

int32_t IntelToMotorolaLong(int32_t lIn) {
  auto u = static_cast<uint32_t>(lIn);
  return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24));
}

int16_t VarLenNumOut(char* lpOutBuf, int16_t iOutBuf, int32_t lValue) {
  uint32_t lBuffer = static_cast<uint32_t>(lValue) & 0x7F;
  while ((lValue >>= 7) > 0) {
    lBuffer <<= 8;
    lBuffer |= 0x80;
    lBuffer += static_cast<uint32_t>(lValue) & 0x7F;
  }
  for (;;) {
    lpOutBuf[iOutBuf++] = static_cast<char>(lBuffer & 0xFF);
    if ((lBuffer & 0x80) == 0) break;
    lBuffer >>= 8;
  }
  return iOutBuf;
}

int16_t MidiWinType(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                    int32_t lDeltaTime) {
  if (!has_room(nParmBuffSize, nBuffIndx, lDeltaTime, 6)) return -1;
  nBuffIndx = VarLenNumOut(lpParmBuff, nBuffIndx, lDeltaTime);
  return Put(lpParmBuff, nBuffIndx, 0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41);
}

int16_t MidiMTrkEnd(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                    int32_t lDeltaTime) {
  if (!has_room(nParmBuffSize, nBuffIndx, lDeltaTime, 3)) return -1;
  nBuffIndx = VarLenNumOut(lpParmBuff, nBuffIndx, lDeltaTime);
  return Put(lpParmBuff, nBuffIndx, 0xFF, 0x2F, 0x00);
}

int16_t MidiTempoEvent(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                       int32_t lDeltaTime, int16_t nTempoQNpMin) {
  if (!has_room(nParmBuffSize, nBuffIndx, lDeltaTime, 6)) return -1;
  // Reversed, the value's bytes run t3 t2 t1 t0 from the low end; t3 (bits 31-24) is dropped.
  auto lMotorola = static_cast<uint32_t>(IntelToMotorolaLong(us_per_quarter_note(nTempoQNpMin)));
  nBuffIndx = VarLenNumOut(lpParmBuff, nBuffIndx, lDeltaTime);
  return Put(lpParmBuff, nBuffIndx, 0xFF, 0x51, 0x03, lMotorola >> 8, lMotorola >> 16,
             lMotorola >> 24);
}

int16_t MidiControlChangeVol(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                             int32_t lDeltaTime, int16_t nChannel, int16_t nVolume) {
  if (!has_room(nParmBuffSize, nBuffIndx, lDeltaTime, 3)) return -1;
  nBuffIndx = VarLenNumOut(lpParmBuff, nBuffIndx, lDeltaTime);
  return Put(lpParmBuff, nBuffIndx, 0xB0 + nChannel, 0x07, nVolume);
}

int16_t MidiProgramChange(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx,
                          int32_t lDeltaTime, int16_t nChannel, int16_t nVoice) {
  if (!has_room(nParmBuffSize, nBuffIndx, lDeltaTime, 2)) return -1;
  nBuffIndx = VarLenNumOut(lpParmBuff, nBuffIndx, lDeltaTime);
  return Put(lpParmBuff, nBuffIndx, 0xC0 + nChannel, nVoice);
}

// Channel 1 at the given delta, then channel 13 at delta 0, each with its own status byte.
int16_t MidiNoteOn(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx, int32_t lDeltaTime,
                   int16_t nNote) {
  if (!has_room(nParmBuffSize, nBuffIndx, lDeltaTime, 3 + kDeltaReserve + 3)) return -1;
  nBuffIndx = VarLenNumOut(lpParmBuff, nBuffIndx, lDeltaTime);
  return Put(lpParmBuff, nBuffIndx, 0x90, nNote, 0x7F, 0x00, 0x9C, nNote, 0x7F);
}

int16_t MidiNoteOff(char* lpParmBuff, int16_t nParmBuffSize, int16_t nBuffIndx, int32_t lDeltaTime,
                    int16_t nNote) {
  if (!has_room(nParmBuffSize, nBuffIndx, lDeltaTime, 3 + kDeltaReserve + 3)) return -1;
  nBuffIndx = VarLenNumOut(lpParmBuff, nBuffIndx, lDeltaTime);
  return Put(lpParmBuff, nBuffIndx, 0x90, nNote, 0x00, 0x00, 0x9C, nNote, 0x00);
}

int8_t PwrOf2(int8_t cTimeSigDD) {
  switch (cTimeSigDD) {
  case 2: return 1;
  case 4: return 2;
  case 8: return 3;
  case 16: return 4;
  case 32: return 5;
  case 64: return 6;
  default: return 0;
  }
}
