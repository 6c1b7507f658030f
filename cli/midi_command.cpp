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
#include "cli/output_names.h"
#include "cli/problems.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/tune_source.h"
#include "cli/workers.h"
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
    {OptionId::kDir, 'd', "dir", "DIR", "the folder the MIDI files go into (NAME.mid)"},
    {OptionId::kJobs, 'j', "jobs", "N",
     "convert in N worker processes (1 to 256, no more than the processors this process may use; "
     "all of them without N)",
     true},
    {OptionId::kJson, '\0', "json", nullptr, "print the outcome as JSON, one object a tune"},
    {OptionId::kStrict, '\0', "strict", nullptr, "treat any problem of the tune as an error"},
};

class MidiCommand final : public TuneCommand {
public:
  explicit MidiCommand(const Settings& settings) : TuneCommand(true), settings_(settings) {}

  std::string take(OptionId option, const char* value) override {
    switch (option) {
    case OptionId::kOutput: return take_file_name(value, choice_.output);
    case OptionId::kDir: return take_file_name(value, choice_.dir);
    case OptionId::kJobs:
      if (value == nullptr) jobs_ = usable_cores();
      return value == nullptr ? std::string() : take_whole_number(value, 1, kMaxJobs, jobs_);
    case OptionId::kJson: json_ = Json::kLines; return {};
    case OptionId::kStrict: strict_ = true; return {};
    default: return source_.take(option, value);
    }
  }

  // Each tune in a fresh instance of one loaded control; a tune that fails is reported and the
  // run goes on. Exit 1 when any failed.
  int run() override {
    std::optional<std::vector<TuneInput>> inputs = source_.inputs_or_report();
    if (!inputs) return kExitUsage;
    if (const int status = prepare_outputs(choice_, *inputs, ".mid"); status != kExitSuccess)
      return status;
    const auto each = [&](const TuneInput& input) {
      if (!session_) session_.emplace(); // in the process that converts, loaded once
      return convert(*session_, input);
    };
    return each_tune(jobs_, *inputs, {each, json_});
  }

private:
  int convert(ControlHost& session, const TuneInput& input) {
    int status = kExitSuccess;
    std::string output;
    std::string why;
    if (!output_name(choice_, input, ".mid", output, why)) {
      report_failure({input.file, why, "", ""});
      return kExitError;
    }
    std::optional<TuneSource> source = read_or_report(input, json_, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    const std::vector<TrackProblems> tracks = find_problems(text);
    if (!settings_.quiet) show_problems(source->name, text, tracks);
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
    Failure failure =
        control_failure(source->name, text, tracks, outcome.error, outcome.error_message);
    if (failure.cause.empty()) failure.cause = report.error;
    report_failure(failure);
    return kExitError;
  }

  const Settings& settings_;
  OutputChoice choice_;
  Json json_ = Json::kNone;
  bool strict_ = false;
  unsigned jobs_ = 1;
  std::optional<ControlHost> session_;
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<MidiCommand>(settings);
}

} // namespace

const CommandEntry kMidiCommand{
    "midi", "write each tune as a Standard MIDI File", "FILE", true, kTunesHelp, kOptions, make};

} // namespace melodi::cli
