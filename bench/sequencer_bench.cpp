// Speed of the sequencer: a 500-note tune opened, played with MCI_WAIT as fast as the CPU
// allows and closed, SoundFont load included. The counter realtime_x is seconds of audio made
// per second of wall time. With MELODI_BENCH_MIDI set, the tune's MIDI file is written there and
// kept, so that another renderer can play the same file (bench/compare_fluidsynth.sh).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "control/midifile.h"
#include "platform/audio/sink.h"
#include "platform/mmsystem/sequencer.h"

namespace {

constexpr int kRate = 44100;

// Counts the frames it is given, and drops them.
class CountingSink final : public melodi::audio::Sink {
public:
  int sample_rate() const override { return kRate; }
  bool write(const float*, size_t n) override {
    frames += n;
    return true;
  }
  size_t frames = 0;
};

// 500 eighth notes at tempo 120, eight to a measure, over three octaves: 125 s of music.
std::string TuneText() {
  std::string text = "T120 L8";
  const char* octaves[] = {" O2 ", " O3 ", " O4 "};
  for (int measure = 0; measure < 63; ++measure)
    text += octaves[measure % 3] + std::string(measure == 62 ? "cdec" : "cdegfedc");
  return text;
}

std::string WriteTuneFile() {
  const char* chosen = std::getenv("MELODI_BENCH_MIDI");
  const std::string path = chosen
                               ? chosen
                               : (std::filesystem::temp_directory_path() /
                                  ("melodi-sequencer-bench-" + std::to_string(getpid()) + ".mid"))
                                     .string();
  auto tune = std::make_unique<Tune>(-1);
  tune->TuneInit();
  std::string image(32768, '\0');
  const int16_t size = GetMidiFileString(tune.get(), TuneText().c_str(), image.data(), 32768);
  if (size <= 0) return {};
  std::ofstream(path, std::ios::binary).write(image.data(), size);
  return path;
}

void BM_SequencerRender(benchmark::State& state) {
  const std::string path = WriteTuneFile();
  CountingSink sink;
  melodi::mmsystem::Sequencer sequencer(
      {melodi::mmsystem::kDefaultSoundFont, &sink, melodi::audio::Pacing::kFast});
  melodi::mmsystem::Installation installed(sequencer);
  for (auto _ : state) {
    win::MCI_OPEN_PARMS open;
    open.lpstrDeviceType = "Sequencer";
    open.lpstrElementName = path.c_str();
    win::MCI_GENERIC_PARMS generic;
    if (win::mciSendCommand(0, win::MCI_OPEN, 0x2202, &open) != 0 ||
        win::mciSendCommand(open.wDeviceID, win::MCI_PLAY, win::MCI_WAIT, &generic) != 0) {
      state.SkipWithError("the sequencer could not play the tune");
      break;
    }
    (void)win::mciSendCommand(open.wDeviceID, win::MCI_CLOSE, win::MCI_WAIT, &generic);
  }
  if (!std::getenv("MELODI_BENCH_MIDI")) std::filesystem::remove(path);
  state.counters["audio_s"] =
      static_cast<double>(sink.frames) / kRate / static_cast<double>(state.iterations());
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(sink.frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SequencerRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
