// tune/observer: what a decode finds beside what it keeps in the record. The record holds the
// last problem of a decode only; an observer hears of every one, and of where each note event
// begins, while the decode runs.
//
// Offers, in namespace melodi::tune:
//   DecodeObserver            told of a decode's findings, in the order the decoder finds them
//     problem(code, offset)   a problem recorded: an information code (kInfo*, tune/tune.h) and
//                             its 0-based offset in the decoded text, never limited to 32,767
//                             as the record's offset is
//     note(offset)            a note event stored: the offset of the note or rest character
//                             that begins it (the refused 501st event is a problem, no event)
//     measure(length)         a TS command read: the measure length it gives, in 192nds of a
//                             whole note (0 for a lower number of 0); by default ignored
//     begin()                 a decode begins (told to a watch's observer only); by default
//                             ignored
//   decode_observed(tune, text, observer)
//                             tune.TuneDecode(text, null) with observer told of its findings;
//                             the record comes out byte for byte as without it. The observer
//                             is known to the decoder for that one decode only
//   DecodeWatch(observer)     while it lives, observer is told begin() at the start of every
//                             decode of the module, observed or not: the way to count the
//                             decodes a piece of work makes. One watch at a time
#pragma once

#include <cstdint>

#include "tune/tune.h"

namespace melodi::tune {

class DecodeObserver {
public:
  virtual void problem(int16_t code, int32_t offset) = 0;
  virtual void note(int32_t offset) = 0;
  virtual void measure(int16_t) {}
  virtual void begin() {}

protected:
  ~DecodeObserver() = default;
};

int16_t decode_observed(Tune& tune, const char* text, DecodeObserver& observer);

class DecodeWatch {
public:
  explicit DecodeWatch(DecodeObserver& observer);
  ~DecodeWatch();
  DecodeWatch(const DecodeWatch&) = delete;
  DecodeWatch& operator=(const DecodeWatch&) = delete;
};

} // namespace melodi::tune
