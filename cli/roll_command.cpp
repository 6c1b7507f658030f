// cli/roll_command: "melodi roll", the piano roll of a tune as an SVG picture: the tune's
// session as the playground page makes it (view/text_session.h), drawn by the page's own renderer
// (view/roll_svg.h), so the file is the picture the page shows.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/problems.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/tune_files.h"
#include "cli/tune_source.h"
#include "view/roll_svg.h"
#include "view/text_session.h"

namespace melodi::cli {
namespace {

// The picture of text's tracks, and their problems as the drawing's decodes found them.
struct Drawing {
  std::string picture;
  std::vector<TrackProblems> tracks;
};

// nullopt for a text the session refuses (too long).
std::optional<Drawing> draw(const std::string& text) {
  auto session = std::make_unique<view::TextSession>();
  if (!session->set_text(text.data(), text.size(), {})) return std::nullopt;
  Drawing drawing;
  std::vector<view::RollTrack> tracks;
  for (const view::Track& t : session->tracks) {
    tracks.push_back({t.roll, t.findings});
    drawing.tracks.push_back({t.found});
  }
  drawing.picture = view::roll_svg(tracks);
  return drawing;
}

constexpr Option kOptions[] = {
    kTextOption,
    kFileOption,
    {OptionId::kOutput, 'o', "output", "FILE",
     "the SVG file of one tune (default: NAME.svg beside NAME.mld); - for standard output"},
    {OptionId::kDir, 'd', "dir", "DIR", "the folder the SVG files go into (NAME.svg)"},
};

class RollCommand final : public TuneFilesCommand {
public:
  explicit RollCommand(const Settings& settings) : TuneFilesCommand(settings, ".svg") {}

private:
  int convert(const TuneInput& input, const std::string& output) override {
    int status = kExitSuccess;
    std::optional<TuneSource> source = read_or_report(input, Json::kNone, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    const std::optional<Drawing> drawing = draw(source->text);
    if (!settings_.quiet)
      show_problems(source->name, text, drawing ? drawing->tracks : find_problems(text));
    if (!drawing) {
      report_failure({source->name, "the tune is too long to draw", "", ""});
      return kExitError;
    }
    return write_output(source->name, output, drawing->picture, settings_.quiet);
  }
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<RollCommand>(settings);
}

} // namespace

const CommandEntry kRollCommand{
    "roll", "draw each tune's piano roll as an SVG picture", "FILE", true, kTunesHelp, kOptions,
    make};

} // namespace melodi::cli
