// cli/check_command: "melodi check", every track of the tune decoded in turn into one record,
// each track's information code shown with a caret under its place in the whole text.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/report.h"
#include "cli/tune_source.h"
#include "tune/tune.h"

namespace melodi::cli {
namespace {

inline constexpr int16_t kErrorSuccess = 0;
inline constexpr int16_t kErrorZeroNotes = 20003;

struct TrackResult {
  std::size_t start; // offset of the track's first character in the whole text
  int16_t info_code;
  int16_t info_offset; // counted from the track's start
};

struct CheckResult {
  std::vector<TrackResult> tracks; // those examined, in order
  int16_t error;
};

// Decodes one track into tune from start on; returns its outcome and whether it holds notes.
bool decode_track(Tune& tune, std::string_view text, std::size_t start, TrackResult& track) {
  tune.TuneDecode(text.data() + start, nullptr);
  track.start = start;
  track.info_code = tune.TuneGetInfoCode(&track.info_offset);
  return tune.TuneQNoteNum() > 0;
}

// The tracks begin at the text's start and after every '|', found by a plain search, so a
// '|' inside a comment also begins a track. The examination stops at the first track without
// notes. Key, time signature and hold carry over from one track to the next, as the record keeps
// them between decodes. text ends at its first NUL, as the decoder reads it.
CheckResult check_tracks(std::string_view text) {
  Tune tune(-1);
  tune.TuneInit();
  CheckResult result{{}, kErrorSuccess};
  std::size_t start = 0;
  for (;;) {
    TrackResult track{};
    bool has_notes = decode_track(tune, text, start, track);
    result.tracks.push_back(track);
    if (!has_notes) {
      result.error = kErrorZeroNotes;
      break;
    }
    std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return result;
}

void print_json(const CheckResult& result) {
  const TrackResult& last = result.tracks.back();
  nlohmann::ordered_json json = {
      {"error", result.error},           {"error_message", error_message(result.error)},
      {"info_code", last.info_code},     {"info_message", info_message(last.info_code)},
      {"info_offset", last.info_offset},
  };
  std::cout << json.dump(2) << "\n";
}

void print_text(const CheckResult& result, const TuneSource& source, std::string_view text,
                bool quiet) {
  for (std::size_t n = 0; n < result.tracks.size(); ++n) {
    const TrackResult& track = result.tracks[n];
    std::printf("track %zu: %d %s (offset %d)\n", n + 1, track.info_code,
                std::string(info_message(track.info_code)).c_str(), track.info_offset);
    if (track.info_code != kInfoSuccess && !quiet) {
      std::size_t place = track.start + static_cast<std::size_t>(track.info_offset);
      std::cerr << warning_picture(source.name, text, place, track.info_code);
    }
  }
  if (result.error != kErrorSuccess) {
    std::cerr << "melodi: error: " << error_message(result.error) << " [" << result.error << "]\n";
  }
}

class CheckCommand final : public Command {
public:
  CheckCommand(CLI::App& app, const Settings& settings)
      : command_(app.add_subcommand("check", "check every track and show where problems are")),
        source_(*command_), settings_(settings) {
    command_->add_flag("--json", json_, "print the outcome as JSON");
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    SourceResult source = source_.read();
    if (!source.error.empty()) {
      std::cerr << "melodi: error: " << source.error << "\n";
      return kExitUsage;
    }
    std::string_view text(source.tune.text.c_str());
    CheckResult result = check_tracks(text);
    if (json_) {
      print_json(result);
    } else {
      print_text(result, source.tune, text, settings_.quiet);
    }
    return result.error == kErrorSuccess ? kExitSuccess : kExitError;
  }

private:
  CLI::App* command_;
  TuneSourceOptions source_;
  const Settings& settings_;
  bool json_ = false;
};

} // namespace

std::unique_ptr<Command> make_check_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<CheckCommand>(app, settings);
}

} // namespace melodi::cli
