// Helpers for decoder tests: decode a text on a fresh record, or with diagnostics shown; count
// decodes.
#pragma once

#include <string>

#include "tune/observer.h"
#include "tune/probe.h"
#include "tune/tune.h"

namespace melodi::test {

// A record as the control makes one: initialised, then decoded.
inline Tune Decoded(const std::string& text) {
  Tune tune(-1);
  tune.TuneInit();
  tune.TuneDecode(text.c_str(), nullptr);
  return tune;
}

// Same, with the decoder's diagnostics flushed to message boxes (kind 0) instead of discarded.
inline Tune DecodedShowingDiagnostics(const std::string& text) {
  Tune tune(-1);
  tune.TuneInit();
  TuneProbe::SetWinoutCMD(tune, 0);
  tune.TuneDecode(text.c_str(), nullptr);
  return tune;
}

// Counts the decodes that begin while a tune::DecodeWatch holds it.
class DecodeCounter final : public tune::DecodeObserver {
public:
  void problem(int16_t, int32_t) override {}
  void note(int32_t) override {}
  void begin() override { ++decodes; }
  int decodes = 0;
};

} // namespace melodi::test
