// cli/midi_command: "melodi midi", the tune written as a Standard MIDI File as the
// "MakeMidiFile" command of a new control instance writes it, then the control's Error and
// information properties.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/report.h"
#include "cli/tune_source.h"
#include "control/midifile.h"
#include "control/trackcheck.h"
#include "tune/tune.h"

namespace melodi::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileNameMax = 143; // the control's FileName buffer holds 143 characters

struct Outcome {
  int16_t error;
  int16_t info_code;
  int16_t info_offset;
};

// Runs the command on a record made as a new instance makes it: initialised, the default text
// decoded, then the tune decoded as when Text is set. The check of every track may refuse the
// tune; otherwise the file is made on that same record, so settings the check's last track left
// (key, time signature, hold) reach the file's first track.
Outcome make_file(const std::string& text, const std::string& file_name) {
  auto tune = std::make_unique<Tune>(-1);
  tune->TuneInit();
  tune->TuneDecode("T120 O3 L4", nullptr);
  tune->TuneDecode(text.c_str(), nullptr);
  int16_t error = control::check_every_track(*tune, text.c_str());
  if (error == 0) error = MakeMidiFile(file_name.c_str(), tune.get(), text.c_str());
  Outcome outcome{error, 0, 0};
  outcome.info_code = tune->TuneGetInfoCode(&outcome.info_offset);
  return outcome;
}

// For "-o -": the file is made in a folder of its own, copied to standard output and removed.
Outcome make_to_stdout(const std::string& text) {
  std::string folder = (fs::temp_directory_path() / "melodi-midi-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return {kErrCreatingMidiFile, 0, 0};
  const fs::path file = fs::path(folder) / "tune.mid";
  Outcome outcome = make_file(text, file.string());
  if (outcome.error == 0) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0)
      outcome.error = kErrWritingMidiFile;
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return outcome;
}

void print(const Outcome& o, bool json, std::ostream& out) {
  if (json) {
    nlohmann::ordered_json report = {
        {"error", o.error},
        {"error_message", error_message(o.error)},
        {"info_code", o.info_code},
        {"info_message", info_message(o.info_code)},
        {"info_offset", o.info_offset},
    };
    out << report.dump(2) << "\n";
    return;
  }
  out << "Error: " << o.error << " " << error_message(o.error) << "\n"
      << "InfoCode: " << o.info_code << " " << info_message(o.info_code) << "\n"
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
    SourceResult source = source_.read();
    if (!source.error.empty()) {
      std::cerr << "melodi: error: " << source.error << "\n";
      return kExitUsage;
    }
    // A file-size limit then fails the write, which keeps the old file, instead of ending us.
    std::signal(SIGXFSZ, SIG_IGN);
    Outcome outcome =
        output_ == "-" ? make_to_stdout(source.tune.text) : make_named(source.tune.text);
    print(outcome, json_, output_ == "-" ? std::cerr : std::cout);
    if (outcome.error != 0 && !settings_.quiet) {
      std::cerr << "melodi: error: " << error_message(outcome.error) << " [" << outcome.error
                << "]\n";
    }
    return outcome.error == 0 ? kExitSuccess : kExitError;
  }

private:
  // As the control does, a longer name is cut to the 143 characters its buffer holds.
  Outcome make_named(const std::string& text) {
    std::string name = output_;
    if (name.size() > kFileNameMax) {
      name.resize(kFileNameMax);
      if (!settings_.quiet)
        std::cerr << "melodi: warning: file name cut to " << kFileNameMax << " characters: " << name
                  << "\n";
    }
    return make_file(text, name);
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
