// fuzz/fuzz_midi: feeds arbitrary text to GetMidiFileString and checks the image's structure.
//
// Offers:
//   LLVMFuzzerTestOneInput(data, size)  libFuzzer entry; data may be null when size is 0
//
// The text (up to its first NUL) is written as a MIDI image into a buffer of 16 KB and one of
// 32 KB, each on a record made as a new control makes one (a zero-filled block, TuneInit, the
// default text decoded). An image must read back whole: the header, chunk lengths that add up
// to the image, one track per '|'-separated part, every event well formed without running
// status, every data byte below 128, every Note On ended by its velocity-0 Note On. An image
// that fits the small buffer must come out the same in the large one. A violation traps.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "control/midifile.h"
#include "tests/tools/smf.h"
#include "tune/tune.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The image of text in a buffer of size bytes; empty when it does not fit.
melodi::test::Bytes Image(const std::string& text, uint16_t size) {
  alignas(Tune) static unsigned char block[sizeof(Tune)];
  std::memset(block, 0, sizeof block);
  Tune* tune = new (block) Tune(-1);
  tune->TuneInit();
  tune->TuneDecode("T120 O3 L4", nullptr);
  std::vector<char> buff(size);
  int16_t length = GetMidiFileString(tune, text.c_str(), buff.data(), size);
  check(length == -1 || (length >= 14 && length <= size));
  if (length == -1) return {};
  return melodi::test::BytesOf(buff.data(), static_cast<std::size_t>(length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  melodi::test::Bytes small = Image(text, 16384);
  melodi::test::Bytes large = Image(text, 32768);
  check(small.empty() || small == large);
  if (large.empty()) return 0;
  std::string error;
  auto smf = melodi::test::ReadSmf(large, error);
  check(smf.has_value());
  std::size_t parts = 1;
  for (char c : text)
    parts += c == '|';
  check(smf->tracks.size() == parts);
  check(smf->format == (parts > 1 ? 1 : 0) && smf->division == 96);
  return 0;
}
