// cli/midi_command: "melodi midi", the control's "MakeMidiFile" command on a new instance: every
// problem of the tune shown, Text and FileName set, the command given, then the control's Error
// and information properties.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/control_file_name.h"
#include "cli/control_host.h"
#include "cli/problems.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/tune_files.h"
#include "cli/tune_source.h"
#include "platform/kernel/files.h"

namespace melodi::cli {
namespace {

// Runs the command on a new instance of session's control; false, with why, when the control
// cannot be had.
bool make_file(ControlHost& session, const std::string& text, const std::string& file_name,
               Outcome& outcome, std::string& why) {
  Control control(session);
  if (!control.ready() || !control.set_text(text) || !control.set("FileName", file_name)) {
    why = control.error();
    return false;
  }
  outcome = control.command("MakeMidiFile");
  return true;
}

constexpr Option kOptions[] = {
    kTextOption,
    kFileOption,
    {OptionId::kOutput, 'o', "output", "FILE", "the MIDI file of one tune; - for standard output"},
    kDirOption,
    kJobsOption,
    kJsonOption,
    kStrictOption,
};

// Each tune in a fresh instance of one control, loaded once in the process that converts.
class MidiCommand final : public TuneFilesCommand {
public:
  explicit MidiCommand(const Settings& settings) : TuneFilesCommand(settings, ".mid") {}

private:
  int convert(const TuneInput& input, const std::string& output) override {
    if (!session_) session_.emplace();
    ControlHost& session = *session_;
    int status = kExitSuccess;
    std::string why;
    std::optional<TuneSource> source = read_or_report(input, json_, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    // The problems are shown, told in JSON or refused by --strict; else only a failure asks
    // for them, and a quiet run of tunes that convert does without the decode.
    const bool asked = !settings_.quiet || json_ != Json::kNone || strict_;
    std::vector<TrackProblems> tracks;
    if (asked) tracks = found_and_shown(source->name, text, settings_.quiet);
    if (strict_ && problem_count(tracks) > 0)
      return refuse_strict(source->name, text, tracks, json_);
    const std::string file_name = file_name_of(output);
    Outcome outcome;
    kernel::FileReport report;
    {
      const ControlFileName control_name(file_name);
      if (!control_name.ok()) {
        report_failure({source->name, control_name.error(), "", ""});
        if (json_ != Json::kNone)
          print_json(
              input_error_json(source->name, control_name.error(), tracks_json(text, tracks)),
              stdout_stream());
        return kExitError;
      }
      if (!make_file(session, source->text, control_name.name(), outcome, why)) {
        report_failure({source->name, why, "", ""});
        return kExitError;
      }
      report = control_name.as_given(kernel::take_file_report());
    }
    if (json_ != Json::kNone)
      print_json(with_output(outcome_json(source->name, outcome, tracks_json(text, tracks)),
                             outcome.error == 0 ? output : ""),
                 outcome_stream(file_name));
    if (settings_.verbose) stderr_stream() << outcome_text(outcome);
    if (!settings_.quiet)
      for (const std::string& warning : report.warnings)
        print_file_warning(warning);
    if (outcome.error == 0) return kExitSuccess;
    if (reader_gone(output)) return kBrokenPipe;
    if (!asked) tracks = find_problems(text);
    Failure failure =
        control_failure(source->name, text, tracks, outcome.error, outcome.error_message);
    if (failure.cause.empty()) failure.cause = report.error;
    report_failure(failure);
    return kExitError;
  }

  std::optional<ControlHost> session_;
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<MidiCommand>(settings);
}

} // namespace

const CommandEntry kMidiCommand{
    "midi", "write each tune as a Standard MIDI File", "FILE", true, kTunesHelp, kOptions, make};

} // namespace melodi::cli
