// Play-time adjustments of a decoded tune: transposition, tempo change and the key they give.
// The decoded notes and tempos never change; the players add the adjustments as they go.
#include "support/strings.h"
#include "tune/tune.h"
#include "tune/tune_trace.h"

namespace {

constexpr int16_t nMinTempo = 32;
constexpr int16_t nMaxTempo = 255;
constexpr int16_t kTransposeRefused = -100;
constexpr int16_t kHighestDriverNote = 84;

constexpr const char* KeyStringPtr[13] = {"C", "Db", "D", "Eb", "E", "F", "Gb",
                                          "G", "Ab", "A", "Bb", "B", ""};

// Octave of an adjusted key value, k / 12 - 3 (truncating, as the key names are read).
int16_t key_octave(int k) {
  return static_cast<int16_t>(k / 12 - 3);
}

} // namespace

int16_t Tune::TuneTranspose(int16_t keydelta) {
  for (int i = 0; i <= TuneNoteNum; ++i) {
    if (TuneNote[i] == kTuneRest) continue;
    const int nDriverNote = TuneNote[i] + TuneNoteDelta + keydelta - 11;
    if (nDriverNote < 0 || nDriverNote > kHighestDriverNote) return kTransposeRefused;
  }
  const int k = TuneKeyNum + 36 + TuneNoteDelta + keydelta;
  if (TuneNoteNum >= 0 && k < 0) return kTransposeRefused;
  TuneNoteDelta = static_cast<int16_t>(TuneNoteDelta + keydelta);
  return key_octave(k);
}

int16_t Tune::TuneGetKey(char* DestPtr) const {
  const int k = TuneKeyNum + 36 + TuneNoteDelta;
  int p = k % 12;
  if (p < 0 || p > 11) {
    winout << "Chorale(wintune)-TuneGetKey"
           << "Error, TuneKeyNum + TuneNoteDelta is invalid:"
           << static_cast<int16_t>(TuneKeyNum + TuneNoteDelta) << wsFlush;
    p = 12;
  }
  strcpynd(DestPtr, KeyStringPtr[p], '\0', ' ', 'D');
  return key_octave(k);
}

int16_t Tune::TuneGetTempo() const {
  return static_cast<int16_t>(TuneTempo[0] + TuneTempoDelta);
}

int16_t Tune::TuneChangeTempo(int16_t TempoPlusMinus) {
  const int d = TuneTempoDelta + TempoPlusMinus;
  for (int i = 0; i <= TuneNoteNum; ++i) {
    const int nTempo = TuneTempo[i] + d;
    if (nTempo < nMinTempo || nTempo > nMaxTempo) return -1;
  }
  TuneTempoDelta = static_cast<int16_t>(d);
  return static_cast<int16_t>(TuneTempo[0] + TempoPlusMinus);
}

int16_t Tune::TuneResetChanges() {
  TuneTempoDelta = 0;
  TuneNoteDelta = 0;
  TuneNoteHold = 0;
  return 1;
}
