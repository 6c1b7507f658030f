// view/tune_notes: each track built as the control builds it, to learn the image's size, and
// its tempos and volumes against the first track's.
#include "view/tune_notes.h"

#include "tune/probe.h"

namespace melodi::view {
namespace {

constexpr int16_t kDivision = 96; // ticks per quarter note, as the control writes the file

// n with a comma between each group of three digits: 38,412.
std::string grouped(int32_t n) {
  std::string digits = std::to_string(n);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string track_name(std::size_t track) {
  return "track " + std::to_string(track + 1);
}

} // namespace

// What is left of the control's larger buffer after the tracks before; a track that needs more
// (the encoders ask room for the longest form of each event) is where the image stops fitting.
// A track whose bound fits what is left is not built: the image's size is then a bound too.
void TuneNotes::size_track(const Tune& record, std::size_t number) {
  const int32_t bound = record.mtrk_room_bound();
  if (sizing_ == Sizing::kBounded && image_size_ + bound <= kImageLimit) {
    image_size_ += bound;
    bounded_ = true;
    return;
  }
  if (bounded_) {
    unsure_ = true;
    return;
  }
  if (chunk_ == nullptr)
    chunk_.reset(new char[kImageLimit]); // no need to clear: a build writes before it reads
  const int16_t tempo_info = number == 0 ? 1 : 0;
  const auto room = static_cast<int16_t>(std::max(0, kImageLimit - image_size_));
  int16_t size = record.TuneGetMTrk(kDivision, tempo_info, chunk_.get(), room);
  if (size < 0) {
    if (!over_) over_ = number;
    size = record.TuneGetMTrk(kDivision, tempo_info, chunk_.get(), INT16_MAX);
  }
  image_size_ += std::max<int16_t>(size, 0);
}

std::vector<TuneNote> TuneNotes::track(const Tune& record, std::span<const int32_t> note_offsets) {
  const std::size_t number = tracks_++;
  size_track(record, number);

  const TuneProbe p(record);
  const int notes = std::min<int>(p.TuneNoteNum() + 1, static_cast<int>(note_offsets.size()));
  std::vector<TuneNote> found;
  if (notes <= 0) return found;
  const auto tempo = [&](int n) { return p.TuneTempo(n) + p.TuneTempoDelta(); };
  if (number == 0) {
    first_tempo_ = tempo(0);
    first_volume_ = p.TuneVolume(0);
    return found;
  }
  const auto at = [&](int n) {
    return static_cast<std::size_t>(note_offsets[static_cast<std::size_t>(n)]);
  };
  // Only what the track sets itself is noted: a track that leaves tempo and volume as they
  // start plays as its writer meant, at the first track's.
  const int32_t start_tempo = kTuneStartTempo + p.TuneTempoDelta();
  const std::string name = track_name(number);
  for (int n = 0; n < notes; ++n) {
    if (tempo(n) != start_tempo && tempo(n) != first_tempo_) {
      found.push_back({number, at(n),
                       name + " sets a tempo of its own, which the MIDI file does not keep: every "
                              "track plays at the first track's tempos",
                       ""});
      break;
    }
  }
  if (p.TuneVolume(0) != kTuneStartVolume && p.TuneVolume(0) != first_volume_)
    found.push_back({number, at(0),
                     name + " starts at a volume of its own, which the MIDI file does not keep: "
                            "the first track sets the starting volume of every track",
                     ""});
  for (int n = 1; n < notes; ++n) {
    if (p.TuneVolume(n) != p.TuneVolume(n - 1)) {
      found.push_back({number, at(n),
                       name + " changes the volume here for every track, the first too: all "
                              "tracks share the MIDI channels 1 and 13",
                       ""});
      break;
    }
  }
  return found;
}

std::optional<TuneNote> TuneNotes::image_limit() const {
  if (!over_) return std::nullopt;
  return TuneNote{*over_, 0,
                  "the tune's MIDI file would be " + grouped(image_size_) +
                      " bytes; the control builds at most " + grouped(kImageLimit) + ", and " +
                      track_name(*over_) + " is where it passes that",
                  "split it into two tunes"};
}

} // namespace melodi::view
