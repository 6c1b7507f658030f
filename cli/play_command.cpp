// cli/play_command: the options of "melodi play" and "melodi render"; cli/player plays.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/file_progress.h"
#include "cli/output_names.h"
#include "cli/player.h"
#include "cli/problems.h"
#include "cli/session.h"
#include "cli/tune_source.h"
#include "cli/workers.h"
#include "platform/mmsystem/mmsystem.h"

namespace melodi::cli {
namespace {

// A gain from 0 to 10, said so in the message about any other.
CLI::Validator gain_range() {
  return {[](std::string& text) {
            double gain = -1;
            const bool number = CLI::detail::lexical_cast(text, gain);
            return number && gain >= 0 && gain <= 10
                       ? std::string()
                       : "the gain is a factor from 0 to 10, not " + text;
          },
          "0 to 10"};
}

class PlayCommand final : public Command {
public:
  PlayCommand(CLI::App& app, const Settings& settings, bool render)
      : command_(render ? app.add_subcommand("render", "play the tune into a sound file, fast")
                        : app.add_subcommand("play", "play the tune")),
        source_(*command_, render), settings_(settings) {
    request_.fast = render;
    request_.wait = render;
    command_->add_option("--device", device_, "the device that plays")
        ->type_name("DEVICE")
        ->transform(CLI::IsMember({"sequencer", "speaker"}, CLI::ignore_case));
    output_ = command_->add_option("-o,--output", request_.out_path,
                                   render ? "the sound file to write (.wav, .flac or .ogg; "
                                            "required); - for standard output"
                                          : "write the sound to this file, not to the device");
    output_->type_name("FILE");
    // The name -o had before, kept for the scripts that use it.
    old_output_ = command_->add_option("--out", request_.out_path)->group("");
    command_
        ->add_option("--format", request_.format,
                     "the sound file's format: wav, flac or ogg (else from its extension)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"wav", "flac", "ogg"}, CLI::ignore_case));
    command_->add_option("--rate", request_.rate, "samples a second")
        ->type_name("HZ")
        ->check(CLI::Range(8000, 96000))
        ->capture_default_str();
    command_->add_option("--gain", request_.gain, "a factor on every sample (1 keeps the level)")
        ->type_name("G")
        ->check(gain_range())
        ->capture_default_str();
    if (!render) command_->add_flag("--wait", request_.wait, "play with Wait: return at the end");
    command_
        ->add_option("--soundfont", request_.soundfont,
                     "the sequencer's SoundFont (default: $MELODI_SOUNDFONT, else " +
                         std::string(mmsystem::kSystemSoundFont) + ", else " +
                         mmsystem::kDefaultSoundFont + ")")
        ->type_name("FILE");
    command_
        ->add_option("--trace-sound", request_.trace_path,
                     "write every sound-driver call to this file, one JSON array a line")
        ->type_name("FILE");
    if (render) {
      command_->add_option("-d,--dir", dir_, "the folder the sound files go into (NAME.wav)")
          ->type_name("DIR");
      command_->add_option("-j,--jobs", jobs_, "render in N worker processes")
          ->type_name("N")
          ->check(CLI::Range(1, 256));
    }
    command_->add_flag("--json", request_.json, "print the outcome as JSON");
    command_->add_flag("--strict", strict_, "treat any problem of the tune as an error");
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    if (const char* problem = usage_problem()) {
      std::cerr << "melodi: error: " << problem << "\nRun with --help for more information.\n";
      return kExitUsage;
    }
    if (!device_.empty())
      request_.device = device_ == "speaker" ? Device::kSpeaker : Device::kSequencer;
    request_.quiet = settings_.quiet;
    request_.verbose = settings_.verbose;
    request_.progress = !request_.wait && !settings_.quiet;
    if (!request_.fast) return play_one();
    std::optional<std::vector<TuneInput>> inputs = source_.inputs_or_report();
    if (!inputs) return kExitUsage;
    const OutputChoice choice{request_.out_path, dir_};
    if (const std::string usage = check_output_choice(choice, *inputs); !usage.empty()) {
      std::cerr << "melodi: error: " << usage << "\n";
      return kExitUsage;
    }
    if (std::string why; !make_output_folder(choice, why)) {
      std::cerr << "melodi: error: " << why << "\n";
      return kExitError;
    }
    return each_tune(jobs_, *inputs, [&](const TuneInput& input, FileProgress& progress) {
      return render_one(choice, input, progress);
    });
  }

private:
  // "melodi play": one tune.
  int play_one() {
    int status = kExitSuccess;
    std::optional<TuneSource> source = source_.read_or_report(request_.json, status);
    if (!source) return status;
    return play_source(std::move(*source));
  }

  // "melodi render": one of the tunes, into its own file.
  int render_one(const OutputChoice& choice, const TuneInput& input, FileProgress& progress) {
    std::string why;
    const std::string extension =
        "." + (request_.format.empty() ? std::string("wav") : request_.format);
    if (!output_name(choice, input, extension, request_.out_path, why)) {
      progress.clear();
      std::cerr << "melodi: error: " << why << "\n";
      return kExitError;
    }
    int status = kExitSuccess;
    std::optional<TuneSource> source = read_or_report(input, request_.json, status);
    if (!source) return status;
    progress.clear();
    return play_source(std::move(*source));
  }

  // The problems shown, then the tune played as the request says.
  int play_source(TuneSource source) {
    const std::string_view text(source.text.c_str());
    request_.tracks = find_problems(text);
    if (!settings_.quiet) show_problems(source.name, text, request_.tracks);
    if (strict_ && problem_count(request_.tracks) > 0)
      return refuse_strict(source.name, text, request_.tracks, request_.json);
    request_.tune = std::move(source);
    return play(request_);
  }

  // What the parser cannot see, with -o known by two names; null when nothing is wrong.
  const char* usage_problem() const {
    const std::size_t outputs = output_->count() + old_output_->count();
    if (outputs > 1) return "--output: give one file to write";
    if (outputs == 0 && !request_.fast && !request_.format.empty())
      return "--format needs --output";
    return nullptr;
  }

  CLI::App* command_;
  TuneSourceOptions source_;
  const Settings& settings_;
  PlayRequest request_;
  bool strict_ = false;
  std::string dir_;    // render: the folder of the sound files (-d)
  unsigned jobs_ = 1;  // render: worker processes (-j)
  std::string device_; // as --device named it; empty: the control's choice
  CLI::Option* output_;
  CLI::Option* old_output_;
};

} // namespace

std::unique_ptr<Command> make_play_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<PlayCommand>(app, settings, false);
}

std::unique_ptr<Command> make_render_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<PlayCommand>(app, settings, true);
}

} // namespace melodi::cli
