// bench/midi_bench: time of GetMidiFileString, decoding included, on full tracks.
//
// Offers the benchmarks:
//   BM_MidiOneTrack     one track of 500 quarter notes (about 8 KB of image)
//   BM_MidiFourTracks   four tracks of 500 quarter notes each (about 32 KB, the largest image
//                       of full tracks that fits the 32 KB buffer)
// Each builds the image into one buffer again and again and reports the image's bytes per
// second and its size (counter image_bytes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "control/midifile.h"
#include "tune/tune.h"

namespace {

constexpr uint16_t kBufferSize = 32768;

// 500 quarter notes in 4/4 on a rising and falling line, a bar line after every measure.
std::string Track() {
  static const char* const kNotes[] = {"c", "d", "e", "f", "g", "a", "b", "a", "g", "f"};
  std::string text = "T120 TS4/4 ";
  for (int n = 0; n < kTuneMaxNotes; ++n) {
    text += kNotes[n % 10];
    if (n % 4 == 3) text += ' ';
  }
  return text;
}

void Run(benchmark::State& state, const std::string& text) {
  auto tune = std::make_unique<Tune>(-1);
  tune->TuneInit();
  std::vector<char> buff(kBufferSize);
  int16_t size = 0;
  for (auto _ : state) {
    size = GetMidiFileString(tune.get(), text.c_str(), buff.data(), kBufferSize);
    benchmark::DoNotOptimize(buff.data());
    benchmark::ClobberMemory();
  }
  if (size == -1) state.SkipWithError("the image does not fit");
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["image_bytes"] = size;
}

void BM_MidiOneTrack(benchmark::State& state) {
  Run(state, Track());
}

void BM_MidiFourTracks(benchmark::State& state) {
  std::string track = Track();
  Run(state, track + "|" + track + "|" + track + "|" + track);
}

BENCHMARK(BM_MidiOneTrack);
BENCHMARK(BM_MidiFourTracks);

} // namespace
