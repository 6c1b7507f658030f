// cli/problems: the tracks of a tune decoded with the decoder's observer, and what the command
// line shows of their problems.
#include "cli/problems.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "control/published.h"
#include "platform/mmsystem/mmsystem.h"
#include "tune/tune.h"

namespace melodi::cli {
namespace {

using nlohmann::ordered_json;

constexpr const char* kNoTimeSignature =
    "the track has no time signature (TS), so every note overruns its measure";

// The warning's text: the control's message, and what it means for the rest of the track when
// the decode ends there. An invalid character that does not show is named.
std::string problem_text(std::string_view track, int16_t code, std::size_t offset) {
  // track is the text from the track's start to the end of the whole text, and offset counts from
  // that same start.
  std::string text = published::info_text(code);
  // The bound guards the read of track[offset]: a problem placed at the very end of the text has
  // no character to name, and the message then stands alone.
  if (code == kInfoInvalidCharacter && offset < track.size()) {
    // Where char is signed, a byte such as 0xE9 would be negative without this cast, pass the test
    // for c < 0x20 and be called a control character.
    const auto c = static_cast<unsigned char>(track[offset]);
    // It starts empty, so a printable character other than A to G adds nothing. The longest text,
    // the one on note names, takes 31 characters and its NUL, within the 40. For 'C' it ends in
    // "c".
    char name[40] = "";
    if (c == '\t')
      std::snprintf(name, sizeof name, " (a tab)");
    else if (c < 0x20 || c == 0x7F)
      std::snprintf(name, sizeof name, " (the control character 0x%02X)", c);
    else if (c >= 0x80)
      std::snprintf(name, sizeof name, " (the byte 0x%02X)", c);
    else if (c >= 'A' && c <= 'G')
      std::snprintf(name, sizeof name, " (note names are lower case: %c)", c - 'A' + 'a');
    text += name;
  }
  if (code == kInfoInvalidCharacter || code == kInfoTooManyNotes)
    text += "; the rest of the track is not read";
  return text;
}

int16_t problem_code(const TrackProblems& track, std::size_t k) {
  return static_cast<int16_t>(track.found.problem_code[k]);
}

// Offsets count from the track's own start; a caller that needs the place in the whole text adds
// track.start first.
std::size_t problem_offset(const TrackProblems& track, std::size_t k) {
  return static_cast<std::size_t>(track.found.problem_offset[k]);
}

// offset is counted in the whole text here, unlike the offsets kept in a track.
ordered_json place_json(std::string_view text, std::size_t offset) {
  const TextPlace place = place_of(text, offset);
  return {{"line", place.line}, {"column", place.column}};
}

ordered_json track_json(std::string_view text, std::size_t number, const TrackProblems& track) {
  ordered_json problems = ordered_json::array();
  for (std::size_t k = 0; k < track.found.problem_count(); ++k) {
    const int16_t code = problem_code(track, k);
    const std::size_t offset = problem_offset(track, k);
    ordered_json entry = {
        {"info_code", code}, {"info_message", published::info_text(code)}, {"offset", offset}};
    // The entry keeps its offset relative to the track, while line and column come from the whole
    // text: offset 5 in a track that starts at 20 is looked up at 25.
    entry.update(place_json(text, track.start + offset));
    problems.push_back(std::move(entry));
  }
  ordered_json entry = {{"track", number},
                        {"start", track.start},
                        {"info_code", track.info_code},
                        {"info_message", published::info_text(track.info_code)},
                        {"info_offset", track.info_offset}};
  entry.update(place_json(text, track.start + static_cast<std::size_t>(track.info_offset)));
  entry["problems"] = std::move(problems);
  ordered_json remarks = ordered_json::array();
  for (const view::TuneNote& remark : track.remarks) {
    ordered_json note = {{"text", remark.text}, {"offset", remark.offset}};
    note.update(place_json(text, track.start + remark.offset));
    remarks.push_back(std::move(note));
  }
  entry["notes"] = std::move(remarks);
  return entry;
}

// The tracks of whole and their remarks, notes given each track as it is decoded.
std::vector<TrackProblems> decode_tracks(const std::string& whole, view::TuneNotes& notes) {
  Tune record(-1);
  record.TuneInit();
  std::vector<TrackProblems> tracks;
  // One record serves every track, so what a track needs from it is taken inside this callback,
  // before the next track is decoded.
  tune::collect_tracks(record, whole.c_str(), [&](tune::TrackFindings& track, const Tune& decoded) {
    // The remarks are made before track is moved from in the next statement, since they read its
    // note_offset.
    std::vector<view::TuneNote> remarks = notes.track(decoded, track.found.note_offset);
    // The first initializer fills the TrackFindings base and the second remarks; image_full keeps
    // its default, false, until find_problems sets it.
    tracks.push_back({std::move(track), std::move(remarks)});
  });
  return tracks;
}

} // namespace

// Most tunes fit the image by the bound alone; one that may not is decoded again, each track
// built to learn the image's size.
std::vector<TrackProblems> find_problems(std::string_view text) {
  // With no NUL, find gives npos and substr keeps the whole text. The copy is needed because the
  // decoder takes a C string and a string_view need not end in a NUL.
  const std::string whole(text.substr(0, text.find('\0')));
  view::TuneNotes notes(view::TuneNotes::Sizing::kBounded);
  std::vector<TrackProblems> tracks = decode_tracks(whole, notes);
  if (notes.unsure()) {
    // A fresh TuneNotes drops what the first pass gathered, and tracks is replaced as a whole, so
    // no remark appears twice.
    notes = view::TuneNotes(view::TuneNotes::Sizing::kExact);
    tracks = decode_tracks(whole, notes);
  }
  // Asked only once all the tracks have been through notes, and after the second pass where there
  // is one.
  if (std::optional<view::TuneNote> limit = notes.image_limit()) {
    TrackProblems& over = tracks[limit->track];
    // The limit goes in front of the track's other remarks because image_failure takes its cause
    // and way out from remarks.front(). A track with image_full set therefore has at least one
    // remark.
    over.remarks.insert(over.remarks.begin(), std::move(*limit));
    over.image_full = true;
  }
  return tracks;
}

std::optional<Failure> image_failure(const std::string& file,
                                     const std::vector<TrackProblems>& tracks) {
  for (const TrackProblems& track : tracks)
    if (track.image_full)
      return Failure{file, "the tune cannot be written", track.remarks.front().text,
                     track.remarks.front().way_out};
  return std::nullopt;
}

// Remarks are not counted, so a tune with remarks alone has 0 problems here, even when its image
// does not fit.
std::size_t problem_count(const std::vector<TrackProblems>& tracks) {
  std::size_t count = 0;
  for (const TrackProblems& track : tracks)
    count += track.found.problem_count();
  return count;
}

void show_problems(std::string_view file, std::string_view text,
                   const std::vector<TrackProblems>& tracks) {
  for (const TrackProblems& track : tracks) {
    // text must be the one the tracks were found in, or the starts and offsets point to the wrong
    // places. The view runs on past the track's end, which does no harm as only the character at a
    // problem's offset is read.
    const std::string_view body = text.substr(track.start);
    // Starting true for a track that has a time signature keeps the note from being shown at all;
    // otherwise the first overrun sets it, so later ones add no second note.
    bool explained = track.found.time_signature();
    for (std::size_t k = 0; k < track.found.problem_count(); ++k) {
      const int16_t code = problem_code(track, k);
      const std::size_t offset = problem_offset(track, k);
      stderr_stream() << warning_picture(file, text, track.start + offset, code,
                                         problem_text(body, code, offset));
      if (!explained && code == kInfoMeasureTooLong) {
        // The note points to the start of the track, not to the note that overran.
        stderr_stream() << note_line(file, text, track.start, kNoTimeSignature);
        explained = true;
      }
    }
    for (const view::TuneNote& remark : track.remarks)
      stderr_stream() << note_line(file, text, track.start + remark.offset, remark.text);
  }
}

std::vector<TrackProblems> found_and_shown(std::string_view file, std::string_view text,
                                           bool quiet) {
  std::vector<TrackProblems> tracks = find_problems(text);
  if (!quiet) show_problems(file, text, tracks);
  return tracks;
}

ordered_json tracks_json(std::string_view text, const std::vector<TrackProblems>& tracks) {
  ordered_json array = ordered_json::array();
  for (std::size_t n = 0; n < tracks.size(); ++n)
    array.push_back(track_json(text, n + 1, tracks[n]));
  return array;
}

Failure control_failure(const std::string& file, std::string_view text,
                        const std::vector<TrackProblems>& tracks, int16_t error,
                        const std::string& message) {
  // The headline joins message and code, as in "message [5]" for error 5. Cause and way out stay
  // empty unless one of the cases below fills them.
  Failure failure{file, message + " [" + std::to_string(error) + "]", "", ""};
  // The control writes no image that does not fit, and the sequencer then finds no MIDI file.
  const std::optional<Failure> full = image_failure(file, tracks);
  // Under any other error an image that does not fit is not blamed. Only the cause and way out are
  // borrowed, so the headline remains the control's.
  if (full && (error == kErrWritingMidiFile || error == mmsystem::kErrNotMidiFile)) {
    failure.cause = full->cause;
    failure.way_out = full->way_out;
  }
  if (error == kErrZeroNotes) {
    // The first track without a note offset is taken as the cause, even if later ones are empty
    // too. When every track has notes, the failure goes back without a cause.
    const auto empty = std::find_if(tracks.begin(), tracks.end(), [](const TrackProblems& track) {
      return track.found.note_offset.empty();
    });
    if (empty == tracks.end()) return failure;
    const TextPlace place = place_of(text, empty->start);
    // The iterator difference counts from 0, so the second track gives 1 + 1 and is shown as
    // "track 2".
    failure.cause = "track " + std::to_string(empty - tracks.begin() + 1) + " (line " +
                    std::to_string(place.line) + ", column " + std::to_string(place.column) +
                    ") holds no notes";
    // The lone track is tested first because it is also the first one, yet has no '|' to remove. A
    // first track of several has only the '|' after it; a later one has one before it.
    failure.way_out = tracks.size() == 1        ? "give the tune notes"
                      : empty == tracks.begin() ? "give it notes, or remove the '|' after it"
                                                : "give it notes, or remove the '|' before it";
  }
  return failure;
}

int refuse_strict(const std::string& file, std::string_view text,
                  const std::vector<TrackProblems>& tracks, Json json) {
  // The count is not tested here: the tune is refused even at 0, so the caller decides beforehand
  // whether there are problems.
  const std::size_t count = problem_count(tracks);
  const std::string message = "the tune has " + std::to_string(count) +
                              (count == 1 ? " problem" : " problems") +
                              ", and --strict allows none";
  report_failure({file, message, "", ""});
  if (json != Json::kNone)
    print_json(input_error_json(file, message, tracks_json(text, tracks)), stdout_stream());
  return kExitError;
}

} // namespace melodi::cli
