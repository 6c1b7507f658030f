// Speed of the speaker's synthesis: a 500-note tune rendered as fast as the CPU allows.
// The counter realtime_x is seconds of audio made per second of CPU time.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/sound/sound.h"
#include "platform/sound/voice.h"

namespace {

constexpr int kRate = 48000;
constexpr int kNotes = 500;

// A 500-note tune over the whole range in eighths and sixteenths, with its accents.
void QueueTune(melodi::sound::Voice& voice) {
  voice.resize(18 * (kNotes + 1));
  voice.add_accent(120, 255, win::S_NORMAL);
  for (int i = 0; i < kNotes; ++i) {
    if (i % 50 == 0)
      voice.add_accent(static_cast<int16_t>(100 + i / 10), 255, static_cast<int16_t>(i % 3));
    voice.add_note(static_cast<int16_t>(1 + (i * 7) % 84), i % 2 ? 8 : 16, 1);
  }
}

void BM_RenderTune(benchmark::State& state) {
  melodi::sound::Voice voice(kRate);
  std::vector<float> block(512);
  double audio_seconds = 0;
  for (auto _ : state) {
    QueueTune(voice);
    size_t frames = 0;
    while (voice.busy())
      frames += voice.render(block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
    audio_seconds += static_cast<double>(frames) / kRate;
  }
  state.counters["realtime_x"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTune)->Unit(benchmark::kMillisecond);

} // namespace
