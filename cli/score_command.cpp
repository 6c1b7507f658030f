// cli/score_command: "melodi score", each tune as MusicXML, written by the page's own writer
// (view/score.h) from the tracks as MakeMidiFile decodes them, with every convention of
// "melodi midi": the problems shown first, the same refusals, the file beside the tune, in -d
// DIR or at -o OUT, --json, -j and --strict.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/control_host.h"
#include "cli/problems.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/tune_files.h"
#include "cli/tune_source.h"
#include "control/published.h"
#include "tune/probe.h"
#include "view/score.h"

namespace melodi::cli {
namespace {

constexpr Option kOptions[] = {
    kTextOption,
    kFileOption,
    {OptionId::kOutput, 'o', "output", "FILE",
     "the MusicXML file of one tune; - for standard output"},
    kDirOption,
    kJobsOption,
    kJsonOption,
    kStrictOption,
};

// The outcome as the control would publish it after MakeMidiFile: its check's Error, and the
// information properties of the last track decoded.
Outcome outcome_of(const view::Score& score) {
  const TuneProbe last(score.tracks.back().record);
  const int16_t code = score.check == 0 ? last.TuneInfoCode() : int16_t{0};
  return {score.check, published::error_text(score.check), code, published::info_text(code),
          score.check == 0 ? last.TuneInfoOffset() : int16_t{0}};
}

class ScoreCommand final : public TuneFilesCommand {
public:
  explicit ScoreCommand(const Settings& settings) : TuneFilesCommand(settings, ".musicxml") {}

private:
  int convert(const TuneInput& input, const std::string& output) override {
    int status = kExitSuccess;
    std::optional<TuneSource> source = read_or_report(input, json_, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    const std::vector<TrackProblems> tracks = found_and_shown(source->name, text, settings_.quiet);
    if (strict_ && problem_count(tracks) > 0)
      return refuse_strict(source->name, text, tracks, json_);
    const view::Score score = view::score_tracks(source->text.c_str());
    const Outcome outcome = outcome_of(score);
    if (json_ != Json::kNone)
      print_json(with_output(outcome_json(source->name, outcome, tracks_json(text, tracks)),
                             outcome.error == 0 ? output : ""),
                 outcome_stream(file_name_of(output)));
    if (settings_.verbose) stderr_stream() << outcome_text(outcome);
    if (outcome.error != 0) {
      report_failure(
          control_failure(source->name, text, tracks, outcome.error, outcome.error_message));
      return kExitError;
    }
    const std::string title =
        input.text ? std::string() : std::filesystem::path(input.file).stem().string();
    return write_output(source->name, output, view::score_musicxml(score.tracks, title),
                        settings_.quiet);
  }
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<ScoreCommand>(settings);
}

} // namespace

const CommandEntry kScoreCommand{
    "score", "write each tune as a MusicXML score", "FILE", true, kTunesHelp, kOptions, make};

} // namespace melodi::cli
