// cli/play_command: the options of "melodi play" and "melodi render"; cli/player plays.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/player.h"
#include "cli/problems.h"
#include "cli/session.h"
#include "cli/tune_source.h"
#include "platform/mmsystem/mmsystem.h"

namespace melodi::cli {
namespace {

class PlayCommand final : public Command {
public:
  PlayCommand(CLI::App& app, const Settings& settings, bool render)
      : command_(render ? app.add_subcommand("render", "play the tune into a WAV file, fast")
                        : app.add_subcommand("play", "play the tune")),
        source_(*command_), settings_(settings) {
    request_.fast = render;
    request_.wait = render;
    request_.soundfont = mmsystem::kDefaultSoundFont;
    const std::map<std::string, Device> devices{{"speaker", Device::kSpeaker},
                                                {"sequencer", Device::kSequencer}};
    command_->add_option("--device", request_.device, "the device that plays: speaker or sequencer")
        ->transform(CLI::CheckedTransformer(devices, CLI::ignore_case));
    auto* out = command_->add_option(render ? "-o,--out" : "--out", request_.wav_path,
                                     "write the sound to this WAV file");
    if (render) out->required();
    if (!render) command_->add_flag("--wait", request_.wait, "play with Wait: return at the end");
    command_->add_option("--soundfont", request_.soundfont, "the sequencer's SoundFont")
        ->capture_default_str();
    command_->add_option("--trace-sound", request_.trace_path,
                         "write every sound-driver call to this file, one JSON array a line");
    command_->add_flag("--json", request_.json, "print the outcome as JSON");
    command_->add_flag("--strict", strict_, "treat any problem of the tune as an error");
  }

  bool chosen() const override { return command_->parsed(); }

  int run() override {
    int status = kExitSuccess;
    std::optional<TuneSource> source = source_.read_or_report(request_.json, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    request_.tracks = find_problems(text);
    if (!settings_.quiet) show_problems(source->name, text, request_.tracks);
    if (strict_ && problem_count(request_.tracks) > 0)
      return refuse_strict(source->name, text, request_.tracks, request_.json);
    request_.tune = std::move(*source);
    request_.quiet = settings_.quiet;
    request_.verbose = settings_.verbose;
    request_.progress = !request_.wait && !settings_.quiet;
    return play(request_);
  }

private:
  CLI::App* command_;
  TuneSourceOptions source_;
  const Settings& settings_;
  PlayRequest request_;
  bool strict_ = false;
};

} // namespace

std::unique_ptr<Command> make_play_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<PlayCommand>(app, settings, false);
}

std::unique_ptr<Command> make_render_command(CLI::App& app, const Settings& settings) {
  return std::make_unique<PlayCommand>(app, settings, true);
}

} // namespace melodi::cli
