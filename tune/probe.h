// tune/probe: read-only access to every field of a Tune record, under the record's own names,
// for tests, the command line's dump of a decoded record and the web module's roll. Also the one
// test seam that changes the decoder's flush kind, so that a test can see the diagnostics it
// composes.
#pragma once

#include <cstddef>

#include "tune/tune.h"

struct TuneProbe {
  explicit TuneProbe(const Tune& tune) : t(tune) {}
  explicit TuneProbe(const Tune&& tune) = delete; // a probe must not outlive its record

  int16_t TuneNoteNum() const { return t.TuneNoteNum; }
  int16_t TuneMeasureNum() const { return t.TuneMeasureNum; }
  int16_t TuneKeyNum() const { return t.TuneKeyNum; }
  int16_t TuneNoteDelta() const { return t.TuneNoteDelta; }
  int16_t TuneNoteHold() const { return t.TuneNoteHold; }
  int16_t TuneTempoDelta() const { return t.TuneTempoDelta; }
  int8_t TuneTimeSigTop() const { return t.TuneTimeSigTop; }
  int8_t TuneTimeSigBot() const { return t.TuneTimeSigBot; }
  int8_t TuneNote(int n) const { return t.TuneNote[n]; }
  int8_t TuneLength(int n) const { return t.TuneLength[n]; }
  int16_t TuneTempo(int n) const { return t.TuneTempo[n]; }
  int16_t TuneVolume(int n) const { return t.TuneVolume[n]; }
  Boolean TuneTie(int n) const { return t.TuneTie[n]; }
  Boolean TuneDot(int n) const { return t.TuneDot[n]; }
  Boolean TuneDotDot(int n) const { return t.TuneDotDot[n]; }
  Boolean TuneStacato(int n) const { return t.TuneStacato[n]; }
  Boolean TuneLegato(int n) const { return t.TuneLegato[n]; }
  Boolean TuneHold(int n) const { return t.TuneHold[n]; }
  int16_t TuneMeasure(int n) const { return t.TuneMeasure[n]; }
  Boolean TuneDebug() const { return t.TuneDebug; }
  int16_t TuneInfoCode() const { return t.TuneInfoCode; }
  int16_t TuneInfoOffset() const { return t.TuneInfoOffset; }
  int16_t TuneWinoutCMD() const { return t.TuneWinoutCMD; }

  static void SetWinoutCMD(Tune& tune, int16_t kind) { tune.TuneWinoutCMD = kind; }

  // Byte offsets of the record's fields, fixed because records live in raw memory blocks.
  static constexpr bool LayoutIsFixed() {
    return offsetof(Tune, TuneTimeSigTop) == 12 && offsetof(Tune, TuneNote) == 14 &&
           offsetof(Tune, TuneLength) == 514 && offsetof(Tune, TuneTempo) == 1014 &&
           offsetof(Tune, TuneVolume) == 2014 && offsetof(Tune, TuneTie) == 3014 &&
           offsetof(Tune, TuneHold) == 8014 && offsetof(Tune, TuneMeasure) == 9014 &&
           offsetof(Tune, TuneDebug) == 10014 && offsetof(Tune, TuneWinoutCMD) == 10022;
  }

  const Tune& t;
};

static_assert(TuneProbe::LayoutIsFixed());
