// cli/tune_files: a command that writes one file for each tune it reads, as `melodi midi`,
// `melodi score` and `melodi roll` do: the options they share and the walk over the tunes.
//
// Offers, in namespace melodi::cli:
//   kDirOption, kJobsOption, kJsonOption, kStrictOption
//                           the rows of -d DIR, -j N, --json and --strict in a command's table
//                           of options (each command writes its own -o row)
//   TuneFilesCommand(settings, extension)
//                           takes FILE..., --text, -f, -o OUT, -d DIR, -j [N] (all the
//                           processors without N), --json and --strict; run() checks the choice of
//                           outputs against the tunes (a usage error when it does not fit), makes
//                           DIR when missing, then hands each tune with the name of its output
//                           (NAME.EXT beside it, in DIR, or OUT) to convert(), in -j worker
//                           processes; exit 1 when any tune failed
//     convert(input, output)  the command's work on one tune: its exit status
//     settings_, json_, strict_  what convert() reads
//   write_output(tune, output, content, quiet)
//                           content written whole as the file output ("-": standard output);
//                           the exit status: 0, 1 with the failure reported for tune when it
//                           cannot be written, kBrokenPipe (quietly) when the reader of standard
//                           output went away; the file system's warning shown unless quiet
#pragma once

#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/output_names.h"
#include "cli/report.h"
#include "cli/tune_source.h"

namespace melodi::cli {

inline constexpr Option kDirOption{OptionId::kDir, 'd', "dir", "DIR",
                                   "the folder the files go into (NAME and the extension)"};
inline constexpr Option kJobsOption{
    OptionId::kJobs,
    'j',
    "jobs",
    "N",
    "convert in N worker processes (1 to 256, no more than the processors this process may use; "
    "all of them without N)",
    true};
inline constexpr Option kJsonOption{OptionId::kJson, '\0', "json", nullptr,
                                    "print the outcome as JSON, one object a tune"};
inline constexpr Option kStrictOption{OptionId::kStrict, '\0', "strict", nullptr,
                                      "treat any problem of the tune as an error"};

class TuneFilesCommand : public TuneCommand {
public:
  TuneFilesCommand(const Settings& settings, std::string_view extension)
      : TuneCommand(true), settings_(settings), extension_(extension) {}

  std::string take(OptionId option, const char* value) override;
  int run() override;

protected:
  virtual int convert(const TuneInput& input, const std::string& output) = 0;

  const Settings& settings_;
  Json json_ = Json::kNone;
  bool strict_ = false;

private:
  std::string_view extension_;
  OutputChoice choice_;
  unsigned jobs_ = 1;
};

[[nodiscard]] int write_output(const std::string& tune, const std::string& output,
                               const std::string& content, bool quiet);

} // namespace melodi::cli
