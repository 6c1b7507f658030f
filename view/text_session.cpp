// One text through the steps of control/engine.h, in the order that a new instance and the
// `melodi midi` and `melodi render` commands take them.
#include "view/text_session.h"

#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "control/engine.h"
#include "control/published.h"
#include "tune/probe.h"

namespace melodi::view {
namespace {

// A new instance's record: a zero-filled block made valid by TuneInit. A record at namespace
// scope is zero-filled before its constructor sets the tune-wide fields.
const Tune pristine(-1);

constexpr int32_t kImageHeaderSize = 14; // MThd, its length and its six bytes

// The session's image buffer, of which each attempt takes the part it asks for; each take
// notes the record as the attempt finds it.
class SessionBuffers final : public control::ImageBuffers {
public:
  SessionBuffers(std::span<char> image, const Tune& record, Tune& found)
      : image_(image), record_(record), found_(found) {}

  std::span<char> take(uint16_t size) override {
    found_ = record_;
    return image_.first(size);
  }
  void release() override {}

private:
  std::span<char> image_;
  const Tune& record_;
  Tune& found_;
};

void apply(Tune& record, Adjustments adjustments) {
  if (adjustments.semitones != 0) (void)record.TuneTranspose(adjustments.semitones);
  if (adjustments.tempo != 0) (void)record.TuneChangeTempo(adjustments.tempo);
}

// The adjustments that a decoded record refuses: tried on a copy cleared of changes, each one
// taken when the copy holds it after (their results alone cannot tell: a first tempo of
// 65,535 reads as -1, TuneChangeTempo's refusal).
int32_t refusals(const Tune& decoded, Adjustments adjustments, Tune& trial) {
  if (adjustments.semitones == 0 && adjustments.tempo == 0) return 0;
  trial = decoded;
  trial.TuneResetChanges();
  apply(trial, adjustments);
  const TuneProbe p(trial);
  return (p.TuneNoteDelta() != adjustments.semitones ? kTransposeRefused : 0) |
         (p.TuneTempoDelta() != adjustments.tempo ? kTempoRefused : 0);
}

// A byte that is not a continuation byte begins a character: one UTF-16 unit, two from a
// four-byte sequence on.
std::vector<int32_t> utf16_offsets(const std::string& text) {
  std::vector<int32_t> offsets(text.size() + 1);
  for (std::size_t b = 0; b < text.size(); ++b) {
    const auto c = static_cast<unsigned char>(text[b]);
    const int units = (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
    offsets[b + 1] = offsets[b] + units;
  }
  return offsets;
}

} // namespace

bool TextSession::set_text(const char* text, std::size_t length, Adjustments adjustments) {
  if (length > kTextMax) return false;
  text_.assign(text, strnlen(text, length));
  utf16_ = utf16_offsets(text_);
  adjust(adjustments);
  return true;
}

void TextSession::adjust(Adjustments adjustments) {
  refused = run(adjustments);
  if (refused == 0) return;
  if ((refused & kTransposeRefused) != 0) adjustments.semitones = 0;
  if ((refused & kTempoRefused) != 0) adjustments.tempo = 0;
  (void)run(adjustments);
}

int32_t midi_image(const char* text, std::array<char, 32768>& image) {
  Tune record = pristine;
  control::new_record(record);
  control::take_text(record, kDefaultText);
  control::take_text(record, text);
  if (control::check_every_track(record, text) != 0) return -1;
  Tune found(-1);
  SessionBuffers buffers(image, record, found);
  return control::build_midi_image(record, text, buffers);
}

// A new instance given the text, then MakeMidiFile's check and image; the adjustments enter the
// record between the two.
int32_t TextSession::run(Adjustments adjustments) {
  const char* text = text_.c_str();
  record_ = pristine;
  control::new_record(record_);
  control::take_text(record_, kDefaultText);
  control::take_text(record_, text);
  error = control::check_every_track(record_, text);
  apply(record_, adjustments);
  found_ = record_;
  image_size = 0;
  if (error == 0) {
    SessionBuffers buffers(image, record_, found_);
    const int16_t size = control::build_midi_image(record_, text, buffers);
    error = size == -1 ? kErrWritingMidiFile : kErrSuccess;
    image_size = size == -1 ? 0 : size;
  }
  return decode_tracks(adjustments) | decode_play(adjustments);
}

// Every track decoded in turn from the record the one before left, the first from the record
// as the image's last attempt found it.
int32_t TextSession::decode_tracks(Adjustments adjustments) {
  tracks.clear();
  remarks.clear();
  int32_t refused_here = 0;
  TuneNotes notes;
  tune::collect_tracks(found_, text_.c_str(), [&](tune::TrackFindings& found, const Tune& record) {
    for (const TuneNote& note : notes.track(record, found.found.note_offset))
      remarks.push_back({utf16_[found.start + note.offset], note.text});
    Track& t = tracks.emplace_back();
    t.found = std::move(found);
    t.findings = t.found.found;
    fill_roll(record, t.roll);
    if (tracks.size() == 1) first_tempo_map(record, t.roll);
    refused_here |= refusals(record, adjustments, trial_);
    place(t, t.found.start, t.found.end);
  });
  if (const std::optional<TuneNote> limit = notes.image_limit())
    remarks.insert(remarks.begin(), {tracks[limit->track].start, limit->text});
  return refused_here;
}

// The first track's problems and note offsets are those of its decode among the tracks: a
// decode finds them in the text alone, whatever the record held before.
int32_t TextSession::decode_play(Adjustments adjustments) {
  play_record = pristine;
  control::decode_for_play(play_record, text_.c_str());
  const int32_t refused_here = refusals(play_record, adjustments, trial_);
  apply(play_record, adjustments);
  const Track& first = tracks.front();
  play = Track{first.start, first.end, first.findings, {}, first.found};
  fill_roll(play_record, play.roll);
  fill_tempo_map(play_record, play.roll);
  return refused_here;
}

// The first track's tempo map, read from the image when there is one: it holds that very track.
void TextSession::first_tempo_map(const Tune& record, Roll& roll) const {
  if (image_size > kImageHeaderSize)
    read_tempo_map(image.data() + kImageHeaderSize, roll);
  else
    fill_tempo_map(record, roll);
}

void TextSession::place(Track& track, std::size_t start, std::size_t end) const {
  track.start = utf16_[start];
  track.end = utf16_[end];
  for (int32_t& offset : track.findings.problem_offset)
    offset = utf16_[start + static_cast<std::size_t>(offset)];
  for (int32_t& offset : track.findings.note_offset)
    offset = utf16_[start + static_cast<std::size_t>(offset)];
}

} // namespace melodi::view
