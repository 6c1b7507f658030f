#include "platform/mmsystem/performance.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/sink.h"

namespace melodi::mmsystem {
namespace {

constexpr float kQuiet = 1e-4f;      // a block whose peak stays below this is silence (-80 dB)
constexpr double kLongestTail = 1.0; // seconds of release rendered after the sequence ends

} // namespace

Performance::Performance(const FluidApi& api, const SequencerOptions& options,
                         const Synthesizer& synthesizer, std::vector<uint8_t> file,
                         bool channels_1_to_10)
    : api_(api), options_(options), file_(std::move(file)), channels_1_to_10_(channels_1_to_10),
      synthesizer_(synthesizer), pacer_(options.pacing, *options.sink) {}

uint16_t Performance::create(const FluidApi& api, const SequencerOptions& options,
                             Synthesizer& synthesizer, std::vector<uint8_t> file,
                             bool channels_1_to_10, std::unique_ptr<Performance>& out) {
  std::unique_ptr<Performance> performance(
      new Performance(api, options, synthesizer, std::move(file), channels_1_to_10));
  if (const uint16_t error = synthesizer.make(performance->synth_)) return error;
  out = std::move(performance);
  return 0;
}

Performance::~Performance() {
  stop();
  release_player();
  if (synth_) synthesizer_.release(synth_);
}

void Performance::release_player() {
  if (player_ == nullptr) return;
  api_.player_stop(player_);
  api_.delete_player(player_);
  player_ = nullptr;
}

// Every event of the file passes here on its way to the synthesizer.
int Performance::on_event(void* self, fluid_midi_event_t* event) {
  auto* p = static_cast<Performance*>(self);
  if (p->channels_1_to_10_ && p->api_.midi_event_get_channel(event) >= 10) return FLUID_OK;
  return p->api_.synth_handle_midi_event(p->synth_, event);
}

uint16_t Performance::start_player() {
  release_player();
  api_.synth_system_reset(synth_);
  player_ = api_.new_player(synth_);
  if (player_ == nullptr) return kErrSynthesizer;
  api_.player_set_playback_callback(player_, &Performance::on_event, this);
  if (api_.player_add_mem(player_, file_.data(), file_.size()) != FLUID_OK ||
      api_.player_play(player_) != FLUID_OK)
    return kErrSynthesizer;
  return 0;
}

uint16_t Performance::play(bool wait) {
  stop();
  stop_ = false;
  if (const uint16_t error = start_player()) return error;
  playing_ = true;
  if (wait) return render();
  thread_ = std::thread([this] { render(); });
  return 0;
}

void Performance::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
  options_.sink->discard_pending();
}

// Renders one block of FluidSynth's stereo into frames (2 x kBlockFrames samples) and hands it
// to the sink, mixed down to mono for a mono sink; sets peak to the largest magnitude written.
uint16_t Performance::render_block(float* frames, float& peak) {
  if (api_.synth_write_float(synth_, static_cast<int>(kBlockFrames), frames, 0, 2, frames, 1, 2) !=
      FLUID_OK)
    return kErrSynthesizer;
  size_t samples = 2 * kBlockFrames;
  if (options_.sink->channels() == 1) {
    for (size_t i = 0; i < kBlockFrames; ++i)
      frames[i] = 0.5f * (frames[2 * i] + frames[2 * i + 1]);
    samples = kBlockFrames;
  }
  peak = 0;
  for (size_t i = 0; i < samples; ++i)
    peak = std::max(peak, std::fabs(frames[i]));
  try {
    return options_.sink->write(frames, kBlockFrames) ? 0 : kErrAudioOutput;
  } catch (...) { // out of memory in the sink, maybe on the player's thread: the sink failed
    return kErrAudioOutput;
  }
}

// Waits until the frame at index frames of the render is due (in real time, almost heard);
// false when stopped meanwhile.
bool Performance::pace(uint64_t frames) {
  std::unique_lock lock(mutex_);
  return pacer_.wait(lock, stopped_, static_cast<int64_t>(frames), [this] { return stop_.load(); });
}

// The player goes on for a grace time after the last event; the sequence ends at its last tick.
bool Performance::sequence_playing() const {
  if (api_.player_get_status(player_) != FLUID_PLAYER_PLAYING) return false;
  const int total = api_.player_get_total_ticks(player_); // 0 until the file has been read
  return total == 0 || api_.player_get_current_tick(player_) < total;
}

// Plays the sequence, then its release until it falls silent or kLongestTail has passed.
uint16_t Performance::render() {
  float block[2 * kBlockFrames]; // nothing to allocate on the player's thread
  pacer_.begin(audio::Pacer::Clock::now());
  const auto longest_tail = static_cast<uint64_t>(kLongestTail * options_.sink->sample_rate());
  uint64_t frames = 0, tail = 0;
  uint16_t error = 0;
  while (pace(frames)) {
    const bool sequence = sequence_playing();
    float peak = 0;
    if ((error = render_block(block, peak)) != 0) break;
    frames += kBlockFrames;
    if (!sequence && (peak < kQuiet || (tail += kBlockFrames) >= longest_tail)) break;
  }
  // In real time the play ends once its last block has been heard, not when it was written a
  // lead ahead of the listener, so that a close that follows drops nothing of it.
  const auto lead = static_cast<uint64_t>(
      std::chrono::duration<double>(audio::Pacer::kLead).count() * options_.sink->sample_rate());
  if (error == 0) pace(frames + lead);
  playing_ = false;
  return error;
}

} // namespace melodi::mmsystem
