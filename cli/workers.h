// cli/workers: a run's tunes shared out among worker processes.
//
// Offers, in namespace melodi::cli:
//   kMaxJobs                 the most worker processes -j may ask for
//   usable_cores()           how many processors this process may run on (at least 1)
//   TuneJob                  how each tune is done: each(input) gives its exit status; json
//                            says how a tune that no worker finished is told on standard output;
//                            length(input), where given, says roughly how long a tune takes
//                            (nullopt where it cannot be told)
//   each_tune(jobs, inputs, job)
//                            runs job.each(input) for every input and returns the worst status
//                            (a usage error outranks a failure, a stop signal both). With more
//                            than one job and input, worker processes (no more than jobs, the
//                            inputs or usable_cores()) each take the next tune when they are
//                            done with one (with job.length, the longest first, those it cannot
//                            tell before all, so that a long tune left to the end does not keep
//                            the run going long after the others; else in their order; a worker
//                            whose tunes are quick holds the one after as well), and send back
//                            what it printed, which is written whole, one tune after another.
//                            A tune whose worker ended before it was done is named on standard
//                            error (and in a JSON line) as not done, and one it held but had not
//                            begun goes to another; the tunes no worker can take (none could be
//                            started, or all have ended) are done here. SIGINT or SIGTERM is
//                            passed on to the workers, which are waited for: the status is then
//                            128 + the signal. A progress line counts the files done, on a
//                            terminal.
//                            Processes, not threads: the decoder keeps one module-wide state.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "cli/report.h"
#include "cli/tune_source.h"

namespace melodi::cli {

inline constexpr long kMaxJobs = 256;

unsigned usable_cores();

struct TuneJob {
  std::function<int(const TuneInput&)> each;
  Json json = Json::kNone;
  std::function<std::optional<double>(const TuneInput&)> length = nullptr;
};

int each_tune(unsigned jobs, const std::vector<TuneInput>& inputs, const TuneJob& job);

} // namespace melodi::cli
