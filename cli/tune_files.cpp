// The options and the walk over the tunes that the commands writing a file a tune share.
#include "cli/tune_files.h"

#include <optional>
#include <vector>

#include "cli/streams.h"
#include "cli/workers.h"

namespace melodi::cli {

std::string TuneFilesCommand::take(OptionId option, const char* value) {
  switch (option) {
  case OptionId::kOutput: choice_.output = value; return {};
  case OptionId::kDir: choice_.dir = value; return {};
  case OptionId::kJobs: return take_whole_number(value, 1, kMaxJobs, jobs_);
  case OptionId::kJson: json_ = Json::kIndented; return {};
  case OptionId::kStrict: strict_ = true; return {};
  default: return source_.take(option, value);
  }
}

int TuneFilesCommand::run() {
  std::optional<std::vector<TuneInput>> inputs = source_.inputs_or_report();
  if (!inputs) return kExitUsage;
  if (const std::string usage = check_output_choice(choice_, *inputs, extension_); !usage.empty()) {
    stderr_stream() << "melodi: error: " << usage << "\n";
    return kExitUsage;
  }
  if (std::string why; !make_output_folder(choice_, why)) {
    stderr_stream() << "melodi: error: " << why << "\n";
    return kExitError;
  }
  json_ = json_for_tunes(json_, inputs->size());
  return each_tune(jobs_, *inputs, [&](const TuneInput& input) {
    std::string output;
    std::string why;
    if (!output_name(choice_, input, extension_, output, why)) {
      stderr_stream() << "melodi: error: " << why << "\n";
      return kExitError;
    }
    return convert(input, output);
  });
}

} // namespace melodi::cli
