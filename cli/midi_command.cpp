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

// Runs the command on a new instance of session's control; false with a message when the
// control cannot be had.
bool make_file(ControlHost& session, const std::string& text, const std::string& file_name,
               Outcome& outcome) {
  Control control(session);
  if (!control.ready() || !control.set_text(text) || !control.set("FileName", file_name)) {
    stderr_stream() << "melodi: error: " << control.error() << "\n";
    return false;
  }
  outcome = control.command("MakeMidiFile");
  return true;
}

// Whether name is the file standard output goes to, so that the report goes elsewhere.
// What the file system had to say about the file: why it could not be made, or a warning.
void print_file_report(const Outcome& outcome, const kernel::FileReport& report, bool quiet) {
  for (const std::string& warning : report.warnings)
    if (!quiet) print_file_warning(warning);
  if (outcome.error != 0 && !report.error.empty())
    stderr_stream() << "melodi: error: " << report.error << "\n";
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
        stderr_stream() << "melodi: error: " << control_name.error() << "\n";
        if (json_ != Json::kNone)
          print_json(
              input_error_json(source->name, control_name.error(), tracks_json(text, tracks)),
              json_, stdout_stream());
        return kExitError;
      }
      if (!make_file(session, source->text, control_name.name(), outcome)) return kExitError;
      report = control_name.as_given(kernel::take_file_report());
    }
    if (json_ != Json::kNone)
      print_json(outcome_json(source->name, outcome, tracks_json(text, tracks)), json_,
                 outcome_stream(file_name));
    if (settings_.verbose) stderr_stream() << outcome_text(outcome);
    print_file_report(outcome, report, settings_.quiet);
    if (outcome.error != 0) {
      stderr_stream() << "melodi: error: " << source->name << ": " << outcome.error_message << " ["
                      << outcome.error << "]\n";
    }
    return outcome.error == 0 ? kExitSuccess : kExitError;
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
