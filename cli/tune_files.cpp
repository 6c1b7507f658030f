// The options and the walk over the tunes that the commands writing a file a tune share.
#include "cli/tune_files.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "cli/report.h"
#include "cli/streams.h"
#include "cli/workers.h"
#include "platform/kernel/output_file.h"
#include "platform/kernel/output_file_target.h"

namespace melodi::cli {

std::string TuneFilesCommand::take(OptionId option, const char* value) {
  switch (option) {
  case OptionId::kOutput: return take_file_name(value, choice_.output);
  case OptionId::kDir: return take_file_name(value, choice_.dir);
  case OptionId::kJobs:
    if (value == nullptr) jobs_ = usable_cores();
    return value == nullptr ? std::string() : take_whole_number(value, 1, kMaxJobs, jobs_);
  case OptionId::kJson: json_ = Json::kLines; return {};
  case OptionId::kStrict: strict_ = true; return {};
  default: return source_.take(option, value);
  }
}

// Each tune in turn, or in worker processes; a tune that fails is reported and the run goes on.
int TuneFilesCommand::run() {
  std::optional<std::vector<TuneInput>> inputs = source_.inputs_or_report();
  if (!inputs) return kExitUsage;
  if (const int status = prepare_outputs(choice_, *inputs, extension_); status != kExitSuccess)
    return status;
  // -d names one folder for every output, -o the folder of its one: resolved once for the run.
  // A folder that cannot be held holds nothing: each output walks there, and says why it fails.
  std::optional<kernel::HeldFolder> held;
  if (!choice_.dir.empty())
    held.emplace(choice_.dir);
  else if (!choice_.output.empty() && choice_.output != "-")
    held.emplace(std::filesystem::path(choice_.output).parent_path().string());
  const auto each = [&](const TuneInput& input) {
    std::string output;
    std::string why;
    if (!output_name(choice_, input, extension_, output, why)) {
      report_failure({input.file, why, "", ""});
      return kExitError;
    }
    return convert(input, output);
  };
  return each_tune(jobs_, *inputs, {each, json_});
}

int write_output(const std::string& tune, const std::string& output, const std::string& content,
                 bool quiet) {
  std::string error;
  const std::unique_ptr<kernel::OutputFile> file =
      kernel::OutputFile::open(file_name_of(output), error);
  if (file == nullptr || !file->write(content.data(), content.size()) || !file->commit()) {
    if (reader_gone(output)) return kBrokenPipe;
    report_failure({tune, file == nullptr ? error : file->error(), "", ""});
    return kExitError;
  }
  if (!quiet) print_file_warning(file->warning());
  return kExitSuccess;
}

} // namespace melodi::cli
