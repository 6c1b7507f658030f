// cli/midi_command: "melodi midi", the control's "MakeMidiFile" command on a new instance: every
// problem of the tune shown, Text and FileName set, the command given, then the control's Error
// and information properties.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/control_file_name.h"
#include "cli/problems.h"
#include "cli/report.h"
#include "cli/session.h"
#include "cli/tune_source.h"
#include "platform/kernel/files.h"

namespace melodi::cli {
namespace {

// Runs the command on a new instance; false with a message when the control cannot be had.
bool make_file(const std::string& text, const std::string& file_name, Outcome& outcome) {
  Session session;
  Control control(session);
  if (!control.ready() || !control.set_text(text) || !control.set("FileName", file_name)) {
    std::cerr << "melodi: error: " << control.error() << "\n";
    return false;
  }
  outcome = control.command("MakeMidiFile");
  return true;
}

// Whether name is the file standard output goes to, so that the report goes elsewhere.
bool is_standard_output(const std::string& name) {
  struct stat out {};
  struct stat file {};
  return fstat(STDOUT_FILENO, &out) == 0 && stat(name.c_str(), &file) == 0 &&
         out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

// What the file system had to say about the file: why it could not be made, or a warning.
void print_file_report(const Outcome& outcome, const kernel::FileReport& report, bool quiet) {
  if (quiet) return;
  for (const std::string& warning : report.warnings)
    print_file_warning(warning);
  if (outcome.error != 0 && !report.error.empty())
    std::cerr << "melodi: error: " << report.error << "\n";
}

class MidiCommand final : public Command {
public:
  MidiCommand(CLI::App& app, const Settings& settings)
      : command_(app.add_subcommand("midi", "write the tune as a Standard MIDI File")),
        source_(*command_), settings_(settings) {
    command_->add_option("-o,--output", output_, "the MIDI file to write; - for standard output")
        ->type_name("FILE")
        ->required();
    command_->add_flag("--json", json_, "print the outcome as JSON");
    command_->add_flag("--strict", strict_, "treat any problem of the tune as an error");
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    int status = kExitSuccess;
    std::optional<TuneSource> source = source_.read_or_report(json_, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    const std::vector<TrackProblems> tracks = find_problems(text);
    if (!settings_.quiet) show_problems(source->name, text, tracks);
    if (strict_ && problem_count(tracks) > 0)
      return refuse_strict(source->name, text, tracks, json_);
    // "-" is written through the descriptor, as the file system writes /dev/stdout.
    const std::string file_name = output_ == "-" ? "/dev/stdout" : output_;
    Outcome outcome;
    kernel::FileReport report;
    {
      const ControlFileName control_name(file_name);
      if (!control_name.ok()) {
        std::cerr << "melodi: error: " << control_name.error() << "\n";
        if (json_) {
          std::cout << input_error_json(source->name, control_name.error(),
                                        tracks_json(text, tracks))
                           .dump(2)
                    << "\n";
        }
        return kExitError;
      }
      if (!make_file(source->text, control_name.name(), outcome)) return kExitError;
      report = control_name.as_given(kernel::take_file_report());
    }
    if (json_) {
      std::ostream& out = is_standard_output(file_name) ? std::cerr : std::cout;
      out << outcome_json(source->name, outcome, tracks_json(text, tracks)).dump(2) << "\n";
    }
    if (settings_.verbose) std::cerr << outcome_text(outcome);
    print_file_report(outcome, report, settings_.quiet);
    if (outcome.error != 0) {
      std::cerr << "melodi: error: " << outcome.error_message << " [" << outcome.error << "]\n";
    }
    return outcome.error == 0 ? kExitSuccess : kExitError;
  }

private:
  CLI::App* command_;
  TuneSourceOptions source_;
  const Settings& settings_;
  std::string output_;
  bool json_ = false;
  bool strict_ = false;
};

} // namespace

std::unique_ptr<Command> make_midi_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<MidiCommand>(app, settings);
}

} // namespace melodi::cli
