// cli/play_command: the options of "melodi play" and "melodi render"; cli/player plays.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/player.h"
#include "cli/session.h"
#include "cli/tune_source.h"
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
        source_(*command_), settings_(settings) {
    request_.fast = render;
    request_.wait = render;
    const std::map<std::string, Device> devices{{"speaker", Device::kSpeaker},
                                                {"sequencer", Device::kSequencer}};
    command_->add_option("--device", request_.device, "the device that plays: speaker or sequencer")
        ->transform(CLI::CheckedTransformer(devices, CLI::ignore_case));
    auto* out = command_->add_option("-o,--out", request_.out_path,
                                     "write the sound to this file (.wav, .flac or .ogg); - for "
                                     "standard output");
    if (render) out->required();
    command_
        ->add_option("--format", request_.format,
                     "the sound file's format: wav, flac or ogg (else from its extension)")
        ->check(CLI::IsMember({"wav", "flac", "ogg"}, CLI::ignore_case))
        ->needs(out);
    command_->add_option("--rate", request_.rate, "samples a second")
        ->check(CLI::Range(8000, 96000))
        ->capture_default_str();
    command_->add_option("--gain", request_.gain, "a factor on every sample (1 keeps the level)")
        ->check(gain_range())
        ->capture_default_str();
    if (!render) command_->add_flag("--wait", request_.wait, "play with Wait: return at the end");
    command_->add_option("--soundfont", request_.soundfont,
                         "the sequencer's SoundFont (default: $MELODI_SOUNDFONT, else " +
                             std::string(mmsystem::kSystemSoundFont) + ", else " +
                             mmsystem::kDefaultSoundFont + ")");
    command_->add_option("--trace-sound", request_.trace_path,
                         "write every sound-driver call to this file, one JSON array a line");
    command_->add_flag("--json", request_.json, "print the outcome as JSON");
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    int status = kExitSuccess;
    std::optional<TuneSource> source = source_.read_or_report(request_.json, status);
    if (!source) return status;
    request_.tune = std::move(*source);
    request_.quiet = settings_.quiet;
    request_.progress = !request_.wait && !settings_.quiet;
    return play(request_);
  }

private:
  CLI::App* command_;
  TuneSourceOptions source_;
  const Settings& settings_;
  PlayRequest request_;
};

} // namespace

std::unique_ptr<Command> make_play_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<PlayCommand>(app, settings, false);
}

std::unique_ptr<Command> make_render_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<PlayCommand>(app, settings, true);
}

} // namespace melodi::cli
