// cli/problems: the tracks of a tune decoded with the decoder's observer, and what the command
// line shows of their problems.
#include "cli/problems.h"

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "control/published.h"
#include "tune/observer.h"
#include "tune/probe.h"
#include "tune/tune.h"

namespace melodi::cli {
namespace {

using nlohmann::ordered_json;

constexpr const char* kNoTimeSignature =
    "the track has no time signature (TS), so every note overruns its measure";

// Keeps what a decode tells of one track.
class TrackObserver final : public tune::DecodeObserver {
public:
  explicit TrackObserver(TrackProblems& track) : track_(track) {}
  void problem(int16_t code, int32_t offset) override {
    track_.problems.push_back({code, static_cast<std::size_t>(offset)});
  }
  void note(int32_t) override { ++track_.notes; }
  void measure(int16_t length) override { track_.time_signature |= length > 0; }

private:
  TrackProblems& track_;
};

// The warning's text: the control's message, and what it means for the rest of the track when
// the decode ends there. An invalid character that does not show is named.
std::string problem_text(std::string_view track, const Problem& problem) {
  std::string text = published::info_text(problem.code);
  if (problem.code == kInfoInvalidCharacter && problem.offset < track.size()) {
    const auto c = static_cast<unsigned char>(track[problem.offset]);
    char name[40] = "";
    if (c == '\t')
      std::snprintf(name, sizeof name, " (a tab)");
    else if (c < 0x20 || c == 0x7F)
      std::snprintf(name, sizeof name, " (the control character 0x%02X)", c);
    else if (c >= 0x80)
      std::snprintf(name, sizeof name, " (the byte 0x%02X)", c);
    text += name;
  }
  if (problem.code == kInfoInvalidCharacter || problem.code == kInfoTooManyNotes)
    text += "; the rest of the track is not read";
  return text;
}

ordered_json place_json(std::string_view text, std::size_t offset) {
  const TextPlace place = place_of(text, offset);
  return {{"line", place.line}, {"column", place.column}};
}

ordered_json track_json(std::string_view text, std::size_t number, const TrackProblems& track) {
  ordered_json problems = ordered_json::array();
  for (const Problem& problem : track.problems) {
    ordered_json entry = {{"info_code", problem.code},
                          {"info_message", published::info_text(problem.code)},
                          {"offset", problem.offset}};
    entry.update(place_json(text, track.start + problem.offset));
    problems.push_back(std::move(entry));
  }
  ordered_json entry = {{"track", number},
                        {"start", track.start},
                        {"info_code", track.info_code},
                        {"info_message", published::info_text(track.info_code)},
                        {"info_offset", track.info_offset}};
  entry.update(place_json(text, track.start + static_cast<std::size_t>(track.info_offset)));
  entry["problems"] = std::move(problems);
  return entry;
}

} // namespace

std::vector<TrackProblems> find_problems(std::string_view text) {
  const std::string whole(text.substr(0, text.find('\0')));
  Tune record(-1);
  record.TuneInit();
  record.TuneDecode(kDefaultText, nullptr);
  std::vector<TrackProblems> tracks;
  std::size_t start = 0;
  for (;;) {
    const char* track = whole.c_str() + start;
    TrackProblems& found = tracks.emplace_back(TrackProblems{start, 0, 0, {}, 0, false});
    TrackObserver observer(found);
    tune::decode_observed(record, track, observer);
    found.info_code = record.TuneGetInfoCode(&found.info_offset);
    const std::size_t bar = whole.find('|', start);
    if (bar == std::string::npos) return tracks;
    start = bar + 1;
  }
}

std::size_t problem_count(const std::vector<TrackProblems>& tracks) {
  std::size_t count = 0;
  for (const TrackProblems& track : tracks)
    count += track.problems.size();
  return count;
}

void show_problems(std::string_view file, std::string_view text,
                   const std::vector<TrackProblems>& tracks) {
  for (const TrackProblems& track : tracks) {
    const std::string_view body = text.substr(track.start);
    bool explained = track.time_signature;
    for (const Problem& problem : track.problems) {
      stderr_stream() << warning_picture(file, text, track.start + problem.offset, problem.code,
                                         problem_text(body, problem));
      if (!explained && problem.code == kInfoMeasureTooLong) {
        stderr_stream() << note_line(file, text, track.start, kNoTimeSignature);
        explained = true;
      }
    }
  }
}

ordered_json tracks_json(std::string_view text, const std::vector<TrackProblems>& tracks) {
  ordered_json array = ordered_json::array();
  for (std::size_t n = 0; n < tracks.size(); ++n)
    array.push_back(track_json(text, n + 1, tracks[n]));
  return array;
}

int refuse_strict(const std::string& file, std::string_view text,
                  const std::vector<TrackProblems>& tracks, Json json) {
  const std::size_t count = problem_count(tracks);
  const std::string message = "the tune has " + std::to_string(count) +
                              (count == 1 ? " problem" : " problems") +
                              ", and --strict allows none";
  stderr_stream() << "melodi: error: " << message << "\n";
  if (json != Json::kNone)
    print_json(input_error_json(file, message, tracks_json(text, tracks)), json, stdout_stream());
  return kExitError;
}

} // namespace melodi::cli
