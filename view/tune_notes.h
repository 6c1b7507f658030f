// view/tune_notes: what the MIDI file the control builds makes of a tune's tracks that their
// notation does not show: the one image it writes has a limit, the tempo is the first track's
// alone, and every track shares the first one's two channels, so that a volume one track sets
// is every track's. Fed the tracks one by one as they are decoded, by whoever decodes them.
//
// Offers, in namespace melodi::view:
//   kImageLimit          32,768, the most bytes of the Standard MIDI File image the control
//                        builds (its larger buffer)
//   TuneNote             one note: the track it belongs to (from 0), its offset in that track
//                        (bytes), its text and the way out ("" where the note only informs)
//   TuneNotes(sizing)    the notes of one tune. kExact builds every track to learn the
//                        image's size; kBounded builds a track only where the room its
//                        note events may ask (Tune::mtrk_room_bound) does not prove the image
//                        fits, which a tune of one track never needs
//     track(record, note_offsets)
//                        the next track, record holding its decode and note_offsets the
//                        offset in the track of each of its note events; its notes: a later
//                        track's own tempo (not kept), its starting volume (not kept) and its
//                        volume changes (every track's), each at the first note event it
//                        reaches
//     image_limit()      after the last track, when the image does not fit: the note that
//                        says so, with the size it would have and the way out, at the start
//                        of the first track that no longer fits; nullopt when it fits
//     unsure()           kBounded: a track came whose fit no bound proves after tracks that
//                        were not built, so image_limit() cannot tell; the tracks must be
//                        given again to a kExact TuneNotes
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tune/tune.h"

namespace melodi::view {

inline constexpr int32_t kImageLimit = 32768;

struct TuneNote {
  std::size_t track;
  std::size_t offset;
  std::string text;
  std::string way_out;
};

class TuneNotes {
public:
  enum class Sizing { kExact, kBounded };

  explicit TuneNotes(Sizing sizing = Sizing::kExact) : sizing_(sizing) {}
  std::vector<TuneNote> track(const Tune& record, std::span<const int32_t> note_offsets);
  std::optional<TuneNote> image_limit() const;
  bool unsure() const { return unsure_; }

private:
  void size_track(const Tune& record, std::size_t number);

  Sizing sizing_;
  std::unique_ptr<char[]> chunk_; // where a track is built, made for the first one built
  int32_t image_size_ = 14;       // the header chunk's bytes and the tracks' (a bound of them
                                  // once a track was not built)
  bool bounded_ = false;          // a track was not built
  bool unsure_ = false;
  std::optional<std::size_t> over_; // the first track that does not fit the image
  std::size_t tracks_ = 0;          // the tracks given so far
  int32_t first_tempo_ = 0;         // the first track's first tempo, as the file sets it
  int16_t first_volume_ = 0;        // the first track's starting volume
};

} // namespace melodi::view
