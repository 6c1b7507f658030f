// fuzz/fuzz_decode: feeds arbitrary bytes to TuneDecode and checks the record it leaves.
//
// Offers:
//   LLVMFuzzerTestOneInput(data, size)  libFuzzer entry; data may be null when size is 0
//
// Each input is decoded twice: into a fresh record (made in memory full of garbage, then
// TuneInit), and into one record kept across inputs and never re-initialised, as the control
// keeps a record per instance. The input is copied into a heap buffer of exactly its size
// plus the terminator, so AddressSanitizer catches any read outside the text. A violated
// invariant traps.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "tune/probe.h"
#include "tune/tune.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool is_flag(Boolean b) {
  return b == no || b == yes;
}

bool is_stored_length(int8_t len) {
  static constexpr int8_t kStored[] = {1, 2, 4, 8, 12, 16, 24, 32, 64};
  return std::ranges::find(kStored, len) != std::end(kStored);
}

// Traps unless the record holds what any decode may leave: note events within the record, stored
// lengths, 0/1 flags, volumes 0 to 100, a known information code at an offset inside the text.
// text_len is the length of the decoded text (up to its first NUL).
void check_record(const Tune& tune, int16_t result, size_t text_len) {
  const TuneProbe p(tune);
  const int16_t count = tune.TuneQNoteNum();
  check(count >= 0 && count <= kTuneMaxNotes);
  for (int n = 0; n < count; ++n) {
    check(is_stored_length(p.TuneLength(n)));
    check(is_flag(p.TuneTie(n)) && is_flag(p.TuneDot(n)) && is_flag(p.TuneDotDot(n)));
    check(is_flag(p.TuneStacato(n)) && is_flag(p.TuneLegato(n)) && is_flag(p.TuneHold(n)));
    check(p.TuneDot(n) == yes || p.TuneDotDot(n) == no);
    check(p.TuneLegato(n) == yes || p.TuneTie(n) == no);
    check(p.TuneVolume(n) >= 0 && p.TuneVolume(n) <= 100);
  }
  check(is_flag(p.TuneDebug()));
  const int16_t hold = p.TuneNoteHold();
  check(hold == 0 || hold == 1 || hold == 2 || hold == 4);

  int16_t offset = -1;
  const int16_t code = tune.TuneGetInfoCode(&offset);
  check(code == p.TuneInfoCode() && offset == p.TuneInfoOffset());
  check(code == kInfoSuccess || (code >= kInfoTooManyNotes && code <= kInfoUnknown));
  const size_t max_offset = text_len < INT16_MAX ? text_len : INT16_MAX;
  check(code != kInfoSuccess || offset == 0);
  check(offset >= 0 && static_cast<size_t>(offset) <= max_offset);

  // A result of 1 says the decode stopped at the note limit, with the record full.
  check(result == 0 || result == 1);
  check(result == 0 || (code == kInfoTooManyNotes && count == kTuneMaxNotes));
}

void decode_and_check(Tune& tune, const char* text) {
  const int16_t result = tune.TuneDecode(text, nullptr);
  check_record(tune, result, std::strlen(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto text = std::make_unique<char[]>(size + 1);
  if (size > 0) std::memcpy(text.get(), data, size);
  text[size] = '\0';

  // A record in a block of stale memory: the decoder must set every field it stores.
  alignas(Tune) unsigned char block[sizeof(Tune)];
  std::memset(block, 0xA5, sizeof block);
  Tune* fresh = new (block) Tune(-1);
  fresh->TuneInit();
  decode_and_check(*fresh, text.get());

  // One record for the whole run: settings carry over from earlier inputs. The text after
  // the first '|' is decoded next, as a later track of a tune.
  static Tune reused(-1);
  decode_and_check(reused, text.get());
  if (const char* bar = std::strchr(text.get(), '|')) decode_and_check(reused, bar + 1);
  return 0;
}
