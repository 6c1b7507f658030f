// The speaker player: queues a decoded tune on voice 1 of the sound driver and starts it.
// Dotted and held notes are played as runs of shorter pieces on one pitch, joined legato.
#include "platform/sound/sound.h"
#include "tune/tune.h"

namespace {

constexpr int16_t kVoice = 1;
constexpr int16_t kVolume = 255;
constexpr int16_t kQueueBytesPerNote = 18;
constexpr int16_t kNoArticulation = -1;

// Pieces of a lengthened note: the count, then the multipliers of the written length.
// Rows 0 and 1 are dotted and double-dotted notes; row 2 x hold (+ 1 when dotted) a held note.
struct LengthRow {
  int16_t pieces;
  int16_t multiplier[5];
};

constexpr LengthRow nLengthArray[10] = {
    {2, {1, 2}},    {3, {1, 2, 4}}, {2, {1, 2}},          {3, {1, 1, 4}}, {2, {1, 1}},
    {3, {1, 1, 1}}, {3, {1, 1, 2}}, {5, {1, 1, 1, 2, 4}}, {3, {1, 1, 1}}, {5, {1, 1, 1, 1, 2}},
};

void queue_accent(int16_t tempo, int16_t mode) {
  win::SetVoiceAccent(kVoice, tempo, kVolume, mode, 0);
}

} // namespace

int16_t Tune::TunePlay() const {
  int16_t nLastTempo = static_cast<int16_t>(TuneTempo[0] + TuneTempoDelta);
  int16_t nLastArticulation = kNoArticulation;

  win::CloseSound();
  if (win::OpenSound() < 0) return 0;
  if (win::SetVoiceQueueSize(kVoice,
                             static_cast<int16_t>(kQueueBytesPerNote * (TuneNoteNum + 1))) != 0)
    return 0;

  queue_accent(nLastTempo, win::S_NORMAL);
  int16_t nMode = win::S_NORMAL;
  for (int i = 0; i <= TuneNoteNum; ++i) {
    const auto nTempo = static_cast<int16_t>(TuneTempo[i] + TuneTempoDelta);
    bool bAccentChanged = nTempo != nLastTempo;
    nLastTempo = nTempo;

    const int16_t nArticulation = TuneLegato[i]    ? win::S_LEGATO
                                  : TuneStacato[i] ? win::S_STACCATO
                                                   : win::S_NORMAL;
    if (nArticulation != nLastArticulation) {
      nMode = nArticulation;
      bAccentChanged = true;
    }
    nLastArticulation = nArticulation;

    const auto nNote =
        static_cast<int16_t>(TuneNote[i] == kTuneRest ? 0 : TuneNote[i] + TuneNoteDelta - 11);
    // The decoder stores a hold of 0, 1, 2 or 4; any other value would fall outside the table.
    const bool bHeld = TuneHold[i] && TuneNoteHold > 0 && TuneNoteHold <= 4;
    if (!TuneDot[i] && !bHeld) {
      if (bAccentChanged) queue_accent(nTempo, nMode);
      win::SetVoiceNote(kVoice, nNote, TuneLength[i], 1);
      continue;
    }

    int row = TuneDotDot[i] ? 1 : 0;
    if (bHeld) row = 2 * TuneNoteHold + (TuneDot[i] ? 1 : 0);
    const LengthRow& pieces = nLengthArray[row];
    const int16_t nSavedMode = nMode;
    queue_accent(nTempo, win::S_LEGATO);
    for (int k = 0; k < pieces.pieces; ++k) {
      if (k == pieces.pieces - 1) queue_accent(nTempo, nSavedMode);
      win::SetVoiceNote(kVoice, nNote, static_cast<int16_t>(TuneLength[i] * pieces.multiplier[k]),
                        1);
    }
  }

  win::SetVoiceNote(kVoice, 0, 4, 1);
  win::SetVoiceNote(kVoice, 0, 4, 1);
  win::SetVoiceThreshold(kVoice, 1);
  win::StartSound();
  return -1;
}

int16_t Tune::TuneStopPlay() const {
  return win::StopSound();
}
