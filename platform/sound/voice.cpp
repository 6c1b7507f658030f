// The voice queue and its synthesis. Piece boundaries are kept as exact fractional frame
// positions and only rounded where a piece begins or ends, so that long tunes do not drift.
#include "platform/sound/voice.h"

#include <algorithm>
#include <cmath>

#include "platform/maths.h"
#include "platform/sound/sound.h"
#include "platform/sound/tone_tables.h"

namespace melodi::sound {
namespace {

constexpr std::size_t kTableSize = kSineTableSize; // samples per cycle; a guard sample follows
constexpr float kLevel = 0.5f;                     // peak of a note at volume 255
constexpr int kReleaseFrames = 48; // fade at a note's end before silence, against clicks
constexpr int16_t kLowestNote = 1;
constexpr int16_t kHighestNote = 84;

double sounding_fraction(int16_t mode) {
  if (mode == win::S_LEGATO) return 1.0;
  return mode == win::S_STACCATO ? 5.0 / 8.0 : 7.0 / 8.0;
}

} // namespace

Voice::Voice(int sample_rate) : rate_(sample_rate), capacity_(kDefaultQueueBytes) {
  sine_.resize(kTableSize);
  for (std::size_t n = 0; n < kTableSize; ++n)
    sine_[n] = sine_of_turn(n);
}

int16_t Voice::resize(int16_t bytes) {
  if (bytes < 0 || used_bytes_ > bytes) return kBadArgument;
  capacity_ = bytes;
  return kOk;
}

int16_t Voice::add_accent(int16_t tempo, int16_t volume, int16_t mode) {
  if (volume < 0 || volume > 255 || mode < win::S_NORMAL || mode > win::S_STACCATO)
    return kBadArgument;
  if (used_bytes_ + kAccentBytes > capacity_) return kQueueFull;
  used_bytes_ += kAccentBytes;
  queue_.push_back({false, std::max(tempo, kMinTempo), volume, mode});
  return kOk;
}

int16_t Voice::add_note(int16_t note, int16_t length, int16_t dots) {
  if (length < 1 || dots != 1) return kBadArgument;
  if (used_bytes_ + kNoteBytes > capacity_) return kQueueFull;
  used_bytes_ += kNoteBytes;
  queue_.push_back({true, note, length, 0});
  ++waiting_notes_;
  return kOk;
}

void Voice::clear() {
  queue_.clear();
  used_bytes_ = 0;
  waiting_notes_ = 0;
  piece_ = Piece{};
  end_run();
}

void Voice::end_run() {
  pos_ = 0;
  clock_ = 0;
  last_sound_end_ = 0;
  piece_.end = piece_.sound_end = 0;
  tone_continues_ = false;
}

size_t Voice::render(float* out, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    if (pos_ >= piece_.end && !begin_next_piece()) break;
    size_t n = std::min(frames - done, static_cast<size_t>(piece_.end - pos_));
    fill(out + done, n);
    done += n;
    pos_ += static_cast<int64_t>(n);
  }
  if (!busy()) end_run();
  return done;
}

// A piece of length L at tempo T lasts 240 / (T x L) seconds.
double Voice::piece_frames(int16_t tempo, int16_t length) const {
  return rate_ * 240.0 / (static_cast<double>(tempo) * length);
}

bool Voice::sounding() const {
  if (piece_.table && pos_ < piece_.sound_end) return true;
  return std::any_of(queue_.begin(), queue_.end(), [](const Entry& entry) {
    return entry.is_note && entry.value >= kLowestNote && entry.value <= kHighestNote;
  });
}

double Voice::run_frames() const {
  double frames = clock_;
  int16_t tempo = tempo_;
  for (const Entry& entry : queue_) {
    if (entry.is_note)
      frames += piece_frames(tempo, entry.length);
    else
      tempo = entry.value;
  }
  return frames;
}

// Applies the accents at the head of the queue and begins the note after them; false when the
// queue holds no further note.
bool Voice::begin_next_piece() {
  while (!queue_.empty() && !queue_.front().is_note) {
    const Entry& accent = queue_.front();
    tempo_ = accent.value;
    volume_ = accent.length;
    mode_ = accent.mode;
    queue_.pop_front();
    used_bytes_ -= kAccentBytes;
  }
  if (queue_.empty()) return false;
  const Entry note = queue_.front();
  queue_.pop_front();
  used_bytes_ -= kNoteBytes;
  --waiting_notes_;

  const double frames = piece_frames(tempo_, note.length);
  const bool joined = tone_continues_;
  piece_.table =
      note.value >= kLowestNote && note.value <= kHighestNote ? table_for(note.value) : nullptr;
  piece_.step = piece_.table ? note_frequency(note.value) / rate_ : 0;
  piece_.gain = kLevel * static_cast<float>(volume_) / 255.0f;
  piece_.sound_end = round_half_away(clock_ + frames * sounding_fraction(mode_));
  if (piece_.table) last_sound_end_ = piece_.sound_end;
  clock_ += frames;
  piece_.end = round_half_away(clock_);
  if (!joined) phase_ = 0; // a tone after silence starts at its zero crossing
  return true;
}

void Voice::fill(float* out, size_t frames) {
  const int64_t tone_frames =
      piece_.table ? std::clamp<int64_t>(piece_.sound_end - pos_, 0, static_cast<int64_t>(frames))
                   : 0;
  for (int64_t i = 0; i < tone_frames; ++i) {
    const double at = phase_ * kTableSize;
    const int k = static_cast<int>(at);
    const float frac = static_cast<float>(at - k);
    out[i] = piece_.gain * (piece_.table[k] + frac * (piece_.table[k + 1] - piece_.table[k]));
    phase_ += piece_.step;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
  std::fill(out + tone_frames, out + frames, 0.0f);
  if (piece_.sound_end < piece_.end) {
    // Fade the last frames before the silence of this piece.
    for (int64_t i = std::max<int64_t>(0, piece_.sound_end - kReleaseFrames - pos_);
         i < tone_frames; ++i)
      out[i] *= static_cast<float>(piece_.sound_end - pos_ - i) / kReleaseFrames;
  }
  tone_continues_ = tone_frames > 0 && pos_ + tone_frames == piece_.end;
}

// One cycle of a square wave at note's pitch, from its odd harmonics below half the sample
// rate, scaled to a peak of 1. Built at first use; the table has one guard sample at the end.
const float* Voice::table_for(int16_t note) {
  std::vector<float>& table = tables_[static_cast<std::size_t>(note)];
  if (!table.empty()) return table.data();
  const double f = note_frequency(note);
  std::vector<double> sum(kTableSize, 0.0);
  for (std::size_t k = 1; static_cast<double>(k) * f < rate_ / 2.0; k += 2) {
    for (std::size_t n = 0, at = 0; n < kTableSize; ++n, at = (at + k) & (kTableSize - 1))
      sum[n] += sine_[at] / static_cast<double>(k);
  }
  double peak = 0;
  for (double v : sum)
    peak = std::max(peak, std::abs(v));
  table.resize(kTableSize + 1);
  for (std::size_t n = 0; n < kTableSize; ++n)
    table[n] = static_cast<float>(sum[n] / peak);
  table[kTableSize] = table[0];
  return table.data();
}

} // namespace melodi::sound
