// bench/decode_bench: time of TuneDecode on a long tune of mixed notation, on the empty tune
// and on the default tune.
//
// Offers the benchmarks:
//   BM_DecodeMixed500   a tune of 500 note events in 4/4, every measure exact
//   BM_DecodeEmpty      ""
//   BM_DecodeDefault    "T120 O3 L4"
// Each decodes into one record again and again and reports the information code it leaves
// (counter info_code) and the text's bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "tune/tune.h"

namespace {

// Measures of 4/4 (192 192nds each): accidentals, octave shifts, lengths, dots, staccato,
// hold and tie marks, rests and triplets. A blank is a bar line, so each measure is written
// without one and ends with one.
constexpr std::string_view kMeasures[] = {
    "c8d#8e*8.f16g4a4' ",      "b-8c+8d8he8f4tf4 ", "P8g8a12a12a12b4..e16 ",
    "f#16g*16a16b16c+4d4'e4 ", "_4f8g8a4hb-8.c16 ", "d2e4.c32c32c32c32 ",
};

// Commands placed between measures in turn: octave, length, tempo, volume, articulation mode
// and time signature.
constexpr std::string_view kCommands[] = {"O4 MS T132 V60 ", "O3 MN L8 T120 V ", "TS4/4 ML O+1 ",
                                          "O-1 MN L4 T96 V80 "};

int events_in(std::string_view measure) {
  return static_cast<int>(std::ranges::count_if(
      measure, [](char ch) { return (ch >= 'a' && ch <= 'g') || ch == 'P' || ch == '_'; }));
}

// Builds the 500-event tune: whole measures from the cycle above while they fit, with a
// command group after every third measure.
std::string mixed_tune() {
  std::string text = "TS4/4 C2 T120 O3 L4 V80 <500 note events> ";
  int events = 0;
  for (size_t m = 0;; ++m) {
    const std::string_view measure = kMeasures[m % std::size(kMeasures)];
    if (events + events_in(measure) > 500) break;
    text += measure;
    events += events_in(measure);
    if (m % 3 == 2) text += kCommands[(m / 3) % std::size(kCommands)];
  }
  return text;
}

void decode_loop(benchmark::State& state, const char* text, int16_t expected_notes) {
  Tune tune(-1);
  tune.TuneInit();
  tune.TuneDecode(text, nullptr);
  if (tune.TuneQNoteNum() != expected_notes) {
    state.SkipWithError("the tune does not decode to the expected number of note events");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(tune.TuneDecode(text, nullptr));
    benchmark::ClobberMemory();
  }
  state.counters["info_code"] = tune.TuneGetInfoCode(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::strlen(text)));
}

void BM_DecodeMixed500(benchmark::State& state) {
  static const std::string text = mixed_tune();
  decode_loop(state, text.c_str(), 500);
}

void BM_DecodeEmpty(benchmark::State& state) {
  decode_loop(state, "", 0);
}

void BM_DecodeDefault(benchmark::State& state) {
  decode_loop(state, "T120 O3 L4", 0);
}

} // namespace

BENCHMARK(BM_DecodeMixed500);
BENCHMARK(BM_DecodeEmpty);
BENCHMARK(BM_DecodeDefault);
