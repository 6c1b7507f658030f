// The Tune record's life cycle and its information code.
#include "tune/tune.h"

Tune::Tune(int16_t InitNumNotes) {
  set_defaults(InitNumNotes);
}

// Sets the tune-wide fields; the note arrays and TuneInfoOffsetPend keep whatever they hold.
void Tune::set_defaults(int16_t InitNumNotes) {
  TuneNoteNum = InitNumNotes;
  TuneMeasureNum = 0;
  TuneTimeSigTop = 4;
  TuneTimeSigBot = 4;
  TuneTempoDelta = 0;
  TuneNoteDelta = 0;
  TuneNoteHold = 0;
  TuneKeyNum = 0;
  TuneDebug = no;
  TuneInfoCode = 0;
  TuneInfoOffset = 0;
  TuneWinoutCMD = 2;
}

int16_t Tune::TuneInit() {
  set_defaults(-1);
  return 1;
}

int16_t Tune::TuneGetInfoCode(int16_t* lpnOffset) const {
  if (lpnOffset != nullptr) *lpnOffset = TuneInfoOffset;
  return TuneInfoCode;
}
