// The roll's columns, read from the record through its probe. The times and keys are those the
// track builder gives each note event (Tune::note_ticks and midi_key); the tempo map is read back
// from a track the builder itself made, so that each change stands where the image puts it: at the
// event written last, before any silent tail still pending.
#include "view/roll.h"

#include <array>

#include "tune/probe.h"

namespace melodi::view {
namespace {

constexpr int16_t kTrackRoom = 32767; // more than a track of 500 note events ever takes

int32_t flags_of(const TuneProbe& p, int n) {
  return (p.TuneTie(n) ? kFlagTie : 0) | (p.TuneDot(n) ? kFlagDot : 0) |
         (p.TuneDotDot(n) ? kFlagDotDot : 0) | (p.TuneStacato(n) ? kFlagStaccato : 0) |
         (p.TuneLegato(n) ? kFlagLegato : 0) | (p.TuneHold(n) ? kFlagHold : 0);
}

void fill_settings(const TuneProbe& p, Roll& roll) {
  roll.key = p.TuneKeyNum();
  roll.time_sig_top = p.TuneTimeSigTop();
  roll.time_sig_bot = p.TuneTimeSigBot();
  roll.hold = p.TuneNoteHold();
  roll.debug = p.TuneDebug() != no ? 1 : 0;
  roll.measure_count = p.TuneMeasureNum();
}

// A variable-length quantity at *at, which moves past it.
int32_t read_var_len(const unsigned char* bytes, int& at) {
  int32_t value = 0;
  unsigned char b = 0;
  do {
    b = bytes[at++];
    value = (value << 7) | (b & 0x7F);
  } while ((b & 0x80) != 0);
  return value;
}

} // namespace

void fill_roll(const Tune& tune, Roll& roll) {
  const TuneProbe p(tune);
  roll = Roll{};
  fill_settings(p, roll);
  int32_t at = 0;
  for (int n = 0; n < tune.TuneQNoteNum(); ++n) {
    const auto [whole, tail] = tune.note_ticks(static_cast<int16_t>(n), kMidiDivision);
    const bool rest = p.TuneNote(n) == kTuneRest;
    roll.midi_key.push_back(rest ? -1 : tune.midi_key(static_cast<int16_t>(n)));
    roll.length.push_back(p.TuneLength(n));
    roll.flags.push_back(flags_of(p, n));
    roll.tempo.push_back(p.TuneTempo(n) + p.TuneTempoDelta());
    roll.volume.push_back(p.TuneVolume(n));
    roll.measure.push_back(p.TuneMeasure(n));
    if (n == 0 || p.TuneMeasure(n) != p.TuneMeasure(n - 1)) roll.measure_start.push_back(at);
    roll.start.push_back(at);
    roll.ticks.push_back(whole);
    roll.sound.push_back(whole - tail);
    at += whole;
  }
}

void fill_tempo_map(const Tune& tune, Roll& roll) {
  static std::array<char, kTrackRoom> track;
  roll.tempo_tick.clear();
  roll.tempo_us.clear();
  if (tune.TuneQNoteNum() <= 0) return;
  if (tune.TuneGetMTrk(kMidiDivision, 1, track.data(), kTrackRoom) != -1)
    read_tempo_map(track.data(), roll);
}

// The track's events carry no running status: each is a meta event (FF type length data), a
// Note On or Control Change (two data bytes) or a Program Change (one).
void read_tempo_map(const char* chunk, Roll& roll) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(chunk);
  const int32_t size = 8 + (bytes[4] << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7]);
  roll.tempo_tick.clear();
  roll.tempo_us.clear();
  int32_t tick = 0;
  for (int at = 8; at < size;) {
    tick += read_var_len(bytes, at);
    const unsigned char status = bytes[at++];
    if (status != 0xFF) {
      at += (status & 0xF0) == 0xC0 ? 1 : 2;
      continue;
    }
    const unsigned char type = bytes[at++];
    const int32_t length = read_var_len(bytes, at);
    if (type == 0x51) {
      roll.tempo_tick.push_back(tick);
      roll.tempo_us.push_back(bytes[at] << 16 | bytes[at + 1] << 8 | bytes[at + 2]);
    }
    at += length;
  }
}

} // namespace melodi::view
