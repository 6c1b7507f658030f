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
#include "cli/tune_source.h"
#include "platform/kernel/output_file.h"
#include "view/roll_svg.h"
#include "view/text_session.h"

namespace melodi::cli {
namespace {

// The picture of text's tracks; nullopt for a text the session refuses (too long).
std::optional<std::string> draw(const std::string& text) {
  auto session = std::make_unique<view::TextSession>();
  if (!session->set_text(text.data(), text.size(), {})) return std::nullopt;
  std::vector<view::RollTrack> tracks;
  for (const view::Track& t : session->tracks)
    tracks.push_back({t.roll, t.findings});
  return view::roll_svg(tracks);
}

bool write_file(const std::string& name, const std::string& content, bool quiet) {
  std::string error;
  const std::unique_ptr<kernel::OutputFile> file =
      kernel::OutputFile::open(file_name_of(name), error);
  if (file == nullptr || !file->write(content.data(), content.size()) || !file->commit()) {
    stderr_stream() << "melodi: error: " << (file == nullptr ? error : file->error()) << "\n";
    return false;
  }
  if (!quiet) print_file_warning(file->warning());
  return true;
}

constexpr Option kOptions[] = {
    kTextOption,
    kFileOption,
    {OptionId::kOutput, 'o', "output", "FILE",
     "the SVG file to write (required); - for standard output"},
};

class RollCommand final : public TuneCommand {
public:
  explicit RollCommand(const Settings& settings) : TuneCommand(false), settings_(settings) {}

  std::string take(OptionId option, const char* value) override {
    if (option != OptionId::kOutput) return source_.take(option, value);
    output_ = value;
    return {};
  }

  int run() override {
    if (!output_) {
      stderr_stream()
          << "melodi: error: --output is required\nRun with --help for more information.\n";
      return kExitUsage;
    }
    int status = kExitSuccess;
    std::optional<TuneSource> source = source_.read_or_report(Json::kNone, status);
    if (!source) return status;
    const std::string_view text(source->text.c_str());
    if (!settings_.quiet) show_problems(source->name, text, find_problems(text));
    const std::optional<std::string> picture = draw(source->text);
    if (!picture) {
      stderr_stream() << "melodi: error: " << source->name << ": the tune is too long to draw\n";
      return kExitError;
    }
    return write_file(*output_, *picture, settings_.quiet) ? kExitSuccess : kExitError;
  }

private:
  const Settings& settings_;
  std::optional<std::string> output_;
};

std::unique_ptr<Command> make(const Settings& settings) {
  return std::make_unique<RollCommand>(settings);
}

} // namespace

const CommandEntry kRollCommand{
    "roll", "draw the tune's piano roll as an SVG picture", "FILE", false, kTuneHelp, kOptions,
    make};

} // namespace melodi::cli
