// cli/check_command: "melodi check", every problem of every track shown, then every track of the
// tune given to the control in turn, as the control checks a tune before a command.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/problems.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/tune_source.h"
#include "control/published.h"

namespace melodi::cli {
namespace {

// Each track is set as Text on one instance, which keeps key, time signature and hold from one
// track to the next; the examination stops at the first track without notes, as the control's
// own check before a command does. The outcome: the error of the check and the information
// properties after the last track examined. text ends at its first NUL, as the control reads
// it. The instance is a new one of session's control. False with a message when the control
// cannot be had (why says why).
bool check_tracks(ControlHost& session, std::string_view text,
                  const std::vector<TrackProblems>& tracks, Outcome& last, std::string& why) {
  Control control(session);
  if (!control.ready()) {
    why = control.error();
    return false;
  }
  for (const TrackProblems& track : tracks) {
    if (!control.set_text(text.substr(track.start))) {
      why = control.error();
      return false;
    }
    last = control.outcome();
    if (track.found.note_offset.empty()) {
      last.error = kErrZeroNotes;
      last.error_message = published::error_text(kErrZeroNotes);
      return true;
    }
  }
  last.error = kErrSuccess;
  last.error_message = published::error_text(kErrSuccess);
  return true;
}

// With -v: each track's information properties, as the record holds them after its decode.
void print_summary(const std::string& file, const std::vector<TrackProblems>& tracks) {
  for (std::size_t n = 0; n < tracks.size(); ++n) {
    const TrackProblems& track = tracks[n];
    stderr_stream() << file << ": track " << n + 1 << ": " << track.info_code << " "
                    << published::info_text(track.info_code) << " (offset " << track.info_offset
                    << ")\n";
  }
}

constexpr Option kOptions[] = {
    kTextOption,
    kFileOption,
    {OptionId::kJson, '\0', "json", nullptr, "print the outcome as JSON"},
};

class CheckCommand final : public TuneCommand {
public:
  explicit CheckCommand(const Settings& settings) : TuneCommand(true), settings_(settings) {}

  std::string take(OptionId option, const char* value) override {
    if (option != OptionId::kJson) return source_.take(option, value);
    json_ = Json::kLines;
    return {};
  }

  // Every tune checked, one after another; 1 when any has a problem or cannot be read.
  int run() override {
    std::optional<std::vector<TuneInput>> inputs = source_.inputs_or_report();
    if (!inputs) return kExitUsage;
    int status = kExitSuccess;
    for (const TuneInput& input : *inputs)
      status = std::max(status, check(input));
    return status;
  }

private:
  int check(const TuneInput& input) {
    int status = kExitSuccess;
    std::optional<TuneSource> source = read_or_report(input, json_, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    const std::vector<TrackProblems> tracks = found_and_shown(source->name, text, settings_.quiet);
    Outcome last;
    if (!session_) session_.emplace();
    if (std::string why; !check_tracks(*session_, text, tracks, last, why)) {
      report_failure({source->name, why, "", ""});
      return kExitError;
    }
    if (json_ != Json::kNone)
      print_json(with_output(outcome_json(source->name, last, tracks_json(text, tracks)), ""),
                 stdout_stream());
    if (settings_.verbose) print_summary(source->name, tracks);
    if (last.error != kErrSuccess) {
      report_failure(control_failure(source->name, text, tracks, last.error, last.error_message));
      return kExitError;
    }
    // What midi, play and render would meet: the control builds no image that does not fit.
    if (const std::optional<Failure> full = image_failure(source->name, tracks)) {
      report_failure(*full);
      return kExitError;
    }
    return problem_count(tracks) == 0 ? kExitSuccess : kExitError;
  }

  const Settings& settings_;
  Json json_ = Json::kNone;
  std::optional<ControlHost> session_; // loaded once, at the first tune, for every tune of the run
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<CheckCommand>(settings);
}

} // namespace

const CommandEntry kCheckCommand{
    "check", "check every track and show where problems are", "FILE", true, kTunesHelp, kOptions,
    make};

} // namespace melodi::cli
