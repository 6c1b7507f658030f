// platform/sound/voice: the speaker's one voice: its queue of notes and accents and the
// synthesis of what it plays, a block of samples at a time.
//
// Offers, in namespace melodi::sound:
//   kMinTempo              slowest tempo played (quarter notes per minute); slower ones, 0 and
//                          negative among them, play at this tempo
//   kDefaultQueueBytes     the room of a new voice, in queue bytes
//   Voice(sample_rate)     an empty voice with the default room and threshold 0; rate in Hz
//   resize(bytes)          room for bytes of notes and accents (kNoteBytes, kAccentBytes);
//                          kBadArgument when negative or when the queue already holds more
//   add_accent(t, v, m)    queues tempo t, volume v (0-255) and mode m (S_NORMAL, S_LEGATO,
//                          S_STACCATO); kQueueFull, kBadArgument
//   add_note(n, len, dots) queues a note 1-84 (others rest) of 1/len whole note; dots must be 1
//   set_threshold(notes), below_threshold()   notes not yet begun compared with the threshold
//   busy()                 a piece still sounds or a note waits
//   clear()                silences the voice and empties its queue
//   render(out, frames)    writes up to frames mono samples at out (not null); returns how many,
//                          fewer only when the voice ran out of notes
//   position()             frames rendered since the voice last fell idle
//   sounding()             a tone still has frames to render, now or in a note queued; what
//                          is left otherwise is rests
//   sound_end()            the frame of the run where the last tone begun stops (0 for none)
//   run_frames()           the frames of the run under way: the pieces begun and the notes
//                          still queued, at the tempos of their accents
// A piece of length L at tempo T lasts 240 / (T x L) seconds and sounds for all of it (legato),
// 7/8 (normal) or 5/8 (staccato); driver note n sounds at 440 x 2^((n - 34) / 12) Hz, as a
// square wave holding only the harmonics below half the sample rate.
// Not thread-safe: the driver guards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace melodi::sound {

inline constexpr int16_t kMinTempo = 32;
inline constexpr int16_t kDefaultQueueBytes = 192; // a voice's room before SetVoiceQueueSize

class Voice {
public:
  explicit Voice(int sample_rate);

  int16_t resize(int16_t bytes);
  int16_t add_accent(int16_t tempo, int16_t volume, int16_t mode);
  int16_t add_note(int16_t note, int16_t length, int16_t dots);
  void set_threshold(int16_t notes) { threshold_ = notes; }
  bool below_threshold() const { return waiting_notes_ < threshold_; }
  bool busy() const { return pos_ < piece_.end || waiting_notes_ > 0; }
  void clear();
  size_t render(float* out, size_t frames);
  int64_t position() const { return pos_; }
  bool sounding() const;
  int64_t sound_end() const { return last_sound_end_; }
  double run_frames() const;

private:
  struct Entry {
    bool is_note;
    int16_t value;  // note number, or tempo of an accent
    int16_t length; // note length, or volume of an accent
    int16_t mode;   // articulation of an accent
  };
  struct Piece {
    int64_t sound_end = 0;        // frame where the tone stops
    int64_t end = 0;              // frame where the next piece begins
    const float* table = nullptr; // one cycle of the tone; null for a rest
    double step = 0;              // cycles per frame
    float gain = 0;
  };

  double piece_frames(int16_t tempo, int16_t length) const;
  bool begin_next_piece();
  void fill(float* out, size_t frames);
  const float* table_for(int16_t note);
  void end_run();

  int rate_;
  std::deque<Entry> queue_;
  int capacity_;       // bytes
  int used_bytes_ = 0; // bytes taken by the entries queued
  int16_t threshold_ = 0;
  int waiting_notes_ = 0;
  int16_t tempo_ = 120, volume_ = 255, mode_ = 0; // accent in force while playing
  double clock_ = 0;           // exact end of the last piece begun, in frames of the run
  int64_t pos_ = 0;            // frames rendered in the run
  int64_t last_sound_end_ = 0; // where the last tone begun stops, in frames of the run
  Piece piece_;
  double phase_ = 0;            // position in the cycle, 0 to 1
  bool tone_continues_ = false; // the last frame rendered was tone: the next note joins it
  std::vector<float> sine_;
  std::array<std::vector<float>, 85> tables_;
};

} // namespace melodi::sound
