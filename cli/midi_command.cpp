// cli/midi_command: "melodi midi", the control's "MakeMidiFile" command on a new instance: Text
// and FileName set, the command given, then the control's Error and information properties.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "cli/commands.h"
#include "cli/session.h"
#include "cli/tune_source.h"

namespace melodi::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileNameMax = 143; // the control's FileName buffer holds 143 characters
constexpr int16_t kErrWritingMidiFile = 20009;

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

// A folder and the file in it (once named), removed on every way out, memory running out
// included, with calls that need no memory.
struct ScratchFolder {
  const std::string& folder;
  fs::path file;
  ~ScratchFolder() {
    if (!file.empty()) unlink(file.c_str());
    rmdir(folder.c_str());
  }
};

// For "-o -": the file is made in a folder of its own, copied to standard output and removed.
bool make_to_stdout(const std::string& text, Outcome& outcome) {
  std::string folder = (fs::temp_directory_path() / "melodi-midi-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::cerr << "melodi: error: no temporary folder could be made in "
              << fs::temp_directory_path().string() << "\n";
    return false;
  }
  ScratchFolder scratch{folder, {}};
  scratch.file = fs::path(folder) / "tune.mid";
  const fs::path& file = scratch.file;
  bool made = make_file(text, file.string(), outcome);
  if (made && outcome.error == 0) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.is_open() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
      outcome.error = kErrWritingMidiFile;
      outcome.error_message = "Error writing MIDI file";
    }
  }
  return made;
}

void print(const Outcome& o, bool json, std::ostream& out) {
  if (json) {
    out << outcome_json(o).dump(2) << "\n";
    return;
  }
  out << "Error: " << o.error << " " << o.error_message << "\n"
      << "InfoCode: " << o.info_code << " " << o.info_message << "\n"
      << "InfoOffset: " << o.info_offset << "\n";
}

class MidiCommand final : public Command {
public:
  MidiCommand(CLI::App& app, const Settings& settings)
      : command_(app.add_subcommand("midi", "write the tune as a Standard MIDI File")),
        source_(*command_), settings_(settings) {
    command_->add_option("-o,--output", output_, "the MIDI file to write; - for standard output")
        ->required();
    command_->add_flag("--json", json_, "print the outcome as JSON");
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    std::optional<TuneSource> source = source_.read_or_report();
    if (!source) return kExitUsage;
    // A file-size limit then fails the write, which keeps the old file, instead of ending us.
    std::signal(SIGXFSZ, SIG_IGN);
    warn_if_cut();
    Outcome outcome;
    const bool made = output_ == "-" ? make_to_stdout(source->text, outcome)
                                     : make_file(source->text, output_, outcome);
    if (!made) return kExitError;
    print(outcome, json_, output_ == "-" ? std::cerr : std::cout);
    if (outcome.error != 0 && !settings_.quiet) {
      std::cerr << "melodi: error: " << outcome.error_message << " [" << outcome.error << "]\n";
    }
    return outcome.error == 0 ? kExitSuccess : kExitError;
  }

private:
  // The control cuts a longer name to the 143 characters its buffer holds; say so.
  void warn_if_cut() const {
    if (output_ == "-" || output_.size() <= kFileNameMax || settings_.quiet) return;
    std::cerr << "melodi: warning: file name cut to " << kFileNameMax
              << " characters: " << output_.substr(0, kFileNameMax) << "\n";
  }

  CLI::App* command_;
  TuneSourceOptions source_;
  const Settings& settings_;
  std::string output_;
  bool json_ = false;
};

} // namespace

std::unique_ptr<Command> make_midi_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<MidiCommand>(app, settings);
}

} // namespace melodi::cli
