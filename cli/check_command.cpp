// cli/check_command: "melodi check", every track of the tune given to the control in turn, each
// track's information properties shown with a caret under its place in the whole text.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/report.h"
#include "cli/session.h"
#include "cli/tune_source.h"
#include "control/published.h"

namespace melodi::cli {
namespace {

struct TrackResult {
  std::size_t start; // offset of the track's first character in the whole text
  Outcome outcome;   // the information properties after Text was set; offset from the start
};

struct CheckResult {
  std::vector<TrackResult> tracks; // those examined, in order
  Outcome last;                    // the error of the check and the last track's information
};

// The tracks begin at the text's start and after every '|', found by a plain search, so a '|'
// inside a comment also begins a track. Each is set as Text on one instance, which keeps key,
// time signature and hold from one track to the next; the examination stops at the first
// track without notes, as the control's own check before a command does. Whether a track has
// notes is read from a record decoded beside the instance's, in the same order from the same
// start (a new instance's record holds its default Text). text ends at its first NUL, as the
// control reads it.
bool check_tracks(std::string_view text, CheckResult& result) {
  Session session;
  Control tracks(session);
  if (!tracks.ready()) {
    std::cerr << "melodi: error: " << tracks.error() << "\n";
    return false;
  }
  Tune record(-1);
  record.TuneInit();
  record.TuneDecode(kDefaultText, nullptr);
  const std::string whole(text);
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    if (!tracks.set_text(text.substr(start))) {
      std::cerr << "melodi: error: " << tracks.error() << "\n";
      return false;
    }
    result.tracks.push_back({start, tracks.outcome()});
    result.last = result.tracks.back().outcome;
    record.TuneDecode(whole.c_str() + start, nullptr);
    if (record.TuneQNoteNum() <= 0) {
      result.last.error = kErrZeroNotes;
      result.last.error_message = published::error_text(kErrZeroNotes);
      return true;
    }
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  result.last.error = kErrSuccess;
  result.last.error_message = published::error_text(kErrSuccess);
  return true;
}

void print_text(const CheckResult& result, const TuneSource& source, std::string_view text,
                bool quiet) {
  for (std::size_t n = 0; n < result.tracks.size(); ++n) {
    const Outcome& track = result.tracks[n].outcome;
    std::printf("track %zu: %d %s (offset %d)\n", n + 1, track.info_code,
                track.info_message.c_str(), track.info_offset);
    if (track.info_code != 0 && !quiet) {
      std::size_t place = result.tracks[n].start + static_cast<std::size_t>(track.info_offset);
      std::cerr << warning_picture(source.name, text, place, track.info_code, track.info_message);
    }
  }
  if (result.last.error != kErrSuccess) {
    std::cerr << "melodi: error: " << result.last.error_message << " [" << result.last.error
              << "]\n";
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
    int status = kExitSuccess;
    std::optional<TuneSource> source = source_.read_or_report(json_, status);
    if (!source) return status;
    std::string_view text(source->text.c_str());
    CheckResult result;
    if (!check_tracks(text, result)) return kExitError;
    if (json_) {
      std::cout << outcome_json(result.last).dump(2) << "\n";
    } else {
      print_text(result, *source, text, settings_.quiet);
    }
    return result.last.error == kErrSuccess ? kExitSuccess : kExitError;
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
