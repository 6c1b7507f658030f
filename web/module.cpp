// The exports of melodi.wasm (web/module.h): one session of the text given last, the views of
// its tracks for the page, and the speaker's chunk.
#include "web/module.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "control/published.h"
#include "tune/tune.h"
#include "view/roll_svg.h"
#include "view/score.h"
#include "view/text_session.h"
#include "web/speaker.h"

namespace {

using melodi::view::Adjustments;
using melodi::view::Track;

constexpr int32_t kMinRate = 3000;
constexpr int32_t kMaxRate = 768000;
constexpr int32_t kMaxSemitones = 96;
constexpr int32_t kMaxTempoChange = 255;
// The size of the one sample buffer and so the most that one render call gives: 16,384 floats are
// 64 KB, about a third of a second at 48,000 Hz.
constexpr std::size_t kChunkFrames = 16384;

// The count holds only where a pointer takes 4 bytes, as on wasm32. A field added to melodi_track
// stops the build here until the page's reader of the words is changed with it.
static_assert(sizeof(melodi_track) == 27 * 4, "the page reads a track's view as 27 words");

// All the state behind the exports. The pointers handed to the page lead into this object or into
// vectors and strings it owns, so they stay good only as long as the member behind them is not
// refilled.
struct Module {
  std::array<char, kTextMax> text{};
  melodi::view::TextSession session;
  Adjustments adjustments;
  // Borrowed pointers into the columns of session.tracks, in the same order; any change to the
  // session must be followed by make_views, or they point at the old columns.
  std::vector<melodi_track> views;
  melodi_track speaker_view{};
  std::array<float, kChunkFrames> chunk{};
  std::vector<std::string> roll_parts; // of the tracks, drawn when asked for
  std::size_t text_length = 0;         // of the text given last
  std::string score;                   // its MusicXML, written when asked for
};

Module module;

// Copies the plain numbers but only borrows the columns, so t must outlive the view and its
// vectors must not grow meanwhile. The values are matched to melodi_track by position: two
// neighbours of the same type swapped here would still compile. The note count is taken from
// midi_key alone, and the page reads every note column by it.
melodi_track view_of(const Track& t) {
  const melodi::view::Roll& r = t.roll;
  return {t.start,
          t.end,
          r.key,
          r.time_sig_top,
          r.time_sig_bot,
          r.hold,
          r.debug,
          r.measure_count,
          static_cast<int32_t>(t.findings.problem_code.size()),
          t.findings.problem_code.data(),
          t.findings.problem_offset.data(),
          static_cast<int32_t>(r.midi_key.size()),
          t.findings.note_offset.data(),
          r.midi_key.data(),
          r.length.data(),
          r.flags.data(),
          r.tempo.data(),
          r.volume.data(),
          r.measure.data(),
          r.start.data(),
          r.ticks.data(),
          r.sound.data(),
          static_cast<int32_t>(r.measure_start.size()),
          r.measure_start.data(),
          static_cast<int32_t>(r.tempo_tick.size()),
          r.tempo_tick.data(),
          r.tempo_us.data()};
}

// The typed views of the session's tracks, made again after it changed.
void make_views() {
  module.views.clear();
  for (const Track& t : module.session.tracks)
    module.views.push_back(view_of(t));
  // The speaker's track is a record apart from session.tracks, so it needs its own view even when
  // the first track looks the same.
  module.speaker_view = view_of(module.session.play);
}

} // namespace

extern "C" {

__attribute__((export_name("melodi_text_buffer"))) uint8_t* melodi_text_buffer(void) {
  return reinterpret_cast<uint8_t*>(module.text.data());
}

__attribute__((export_name("melodi_set_text"))) int32_t melodi_set_text(int32_t length) {
  // The sign is tested before the cast, which would turn -1 into 4,294,967,295. When the session
  // refuses the text, the return comes before text_length and the views are touched.
  if (length < 0 || !module.session.set_text(module.text.data(), static_cast<std::size_t>(length),
                                             module.adjustments))
    return -1;
  module.text_length = static_cast<std::size_t>(length);
  make_views();
  return module.session.error;
}

__attribute__((export_name("melodi_track_count"))) int32_t melodi_track_count(void) {
  return static_cast<int32_t>(module.views.size());
}

__attribute__((export_name("melodi_track_at"))) const melodi_track* melodi_track_at(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= module.views.size()) return nullptr;
  return &module.views[static_cast<std::size_t>(index)];
}

__attribute__((export_name("melodi_roll_draw"))) int32_t melodi_roll_draw(void) {
  std::vector<melodi::view::RollTrack> tracks;
  for (const Track& t : module.session.tracks)
    tracks.push_back({t.roll, t.findings});
  // Replaces the pieces drawn before, which ends every pointer melodi_roll_part gave out for them.
  // Until the first draw the list is empty and every index gives null.
  module.roll_parts = melodi::view::roll_parts(tracks);
  return static_cast<int32_t>(module.roll_parts.size());
}

__attribute__((export_name("melodi_roll_part"))) const char* melodi_roll_part(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= module.roll_parts.size()) return nullptr;
  return module.roll_parts[static_cast<std::size_t>(index)].c_str();
}

__attribute__((export_name("melodi_score_draw"))) const char* melodi_score_draw(void) {
  // The buffer may still hold the tail of a longer text given earlier, so the copy ends at
  // text_length or at the first NUL, whichever comes first: length 40 with a NUL at 12 copies 12
  // bytes. The string also adds the terminator that c_str() needs.
  const std::string text(module.text.data(), strnlen(module.text.data(), module.text_length));
  // Works from the text and not from session.tracks, which is why the adjustments do not reach the
  // score.
  module.score = melodi::view::score_musicxml(melodi::view::score_tracks(text.c_str()).tracks, "");
  return module.score.c_str();
}

__attribute__((export_name("melodi_midi_data"))) const uint8_t* melodi_midi_data(void) {
  return reinterpret_cast<const uint8_t*>(module.session.image.data());
}

__attribute__((export_name("melodi_midi_size"))) int32_t melodi_midi_size(void) {
  return module.session.image_size;
}

__attribute__((export_name("melodi_adjust"))) int32_t melodi_adjust(int32_t semitones,
                                                                    int32_t tempo_change) {
  // Tested at full width, before the casts to int16_t below, where 65,537 would pass as 1.
  if (semitones < -kMaxSemitones || semitones > kMaxSemitones || tempo_change < -kMaxTempoChange ||
      tempo_change > kMaxTempoChange)
    return -1;
  // Kept in the module as well as applied, because melodi_set_text hands the same adjustments to
  // the next text.
  module.adjustments = {static_cast<int16_t>(semitones), static_cast<int16_t>(tempo_change)};
  module.session.adjust(module.adjustments);
  make_views();
  return module.session.refused;
}

__attribute__((export_name("melodi_refused"))) int32_t melodi_refused(void) {
  return module.session.refused;
}

__attribute__((export_name("melodi_speaker_track"))) const melodi_track*
melodi_speaker_track(void) {
  return &module.speaker_view;
}

// Play's check, then the tune queued and started; the speaker busy (20002) when it would not
// start, as the control says it.
__attribute__((export_name("melodi_speaker_start"))) int32_t melodi_speaker_start(int32_t rate) {
  // A bad rate or a tune without notes returns before speaker_open, so a play under way is left as
  // it was.
  if (rate < kMinRate || rate > kMaxRate) return -1;
  if (module.session.error == kErrZeroNotes) return kErrZeroNotes;
  // Must come before TunePlay: it makes the driver that the sound functions forward to, and closes
  // it if it was already in use, so a second start begins afresh.
  melodi::web::speaker_open(rate);
  return module.session.play_record.TunePlay() != 0 ? kErrSuccess : kErrSpeakerBusy;
}

__attribute__((export_name("melodi_speaker_chunk"))) int32_t melodi_speaker_chunk(void) {
  return static_cast<int32_t>(kChunkFrames);
}

__attribute__((export_name("melodi_speaker_render"))) int32_t
melodi_speaker_render(int32_t frames) {
  if (frames <= 0) return 0;
  // A request for 20,000 frames is cut to the 16,384 the buffer holds; the page must go by the
  // count returned, not by the one it asked for.
  const std::size_t n = std::min(static_cast<std::size_t>(frames), kChunkFrames);
  return static_cast<int32_t>(melodi::web::speaker_render(module.chunk.data(), n));
}

__attribute__((export_name("melodi_speaker_samples"))) const float* melodi_speaker_samples(void) {
  // The address is the same at every call, and each render writes from its start again, so samples
  // must be used or copied before the next one.
  return module.chunk.data();
}

__attribute__((export_name("melodi_error_text"))) const char* melodi_error_text(int32_t error) {
  return melodi::published::error_text(error);
}

__attribute__((export_name("melodi_remark_count"))) int32_t melodi_remark_count(void) {
  return static_cast<int32_t>(module.session.remarks.size());
}

// Remarks are read straight from the session, with no view to remake. -1 can stand for a missing
// remark because no offset in the text is negative.
__attribute__((export_name("melodi_remark_offset"))) int32_t melodi_remark_offset(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= module.session.remarks.size()) return -1;
  return module.session.remarks[static_cast<std::size_t>(index)].offset;
}

__attribute__((export_name("melodi_remark_text"))) const char* melodi_remark_text(int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= module.session.remarks.size()) return nullptr;
  return module.session.remarks[static_cast<std::size_t>(index)].text.c_str();
}

__attribute__((export_name("melodi_info_text"))) const char* melodi_info_text(int32_t code) {
  return melodi::published::info_text(code);
}

} // extern "C"
