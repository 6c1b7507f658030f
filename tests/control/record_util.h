// A Tune record as a new control instance holds it: initialised, then the default text decoded.
#pragma once

#include <memory>

#include "tune/tune.h"

namespace melodi::test {

inline std::unique_ptr<Tune> NewControlRecord() {
  auto tune = std::make_unique<Tune>(-1);
  tune->TuneInit();
  tune->TuneDecode("T120 O3 L4", nullptr);
  return tune;
}

} // namespace melodi::test
