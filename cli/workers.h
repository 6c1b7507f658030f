// cli/workers: a run's tunes shared out among worker processes.
//
// Offers, in namespace melodi::cli:
//   kMaxJobs                 the most worker processes -j may ask for
//   each_tune(jobs, inputs, each)
//                            runs each(input) for every input, shared out among jobs worker
//                            processes, each given every jobs-th input (or here, with all of
//                            them, for one job or one input); a progress line counts the files
//                            done when one process does them all, cleared while each runs. each
//                            returns an exit status, and the worst of them is returned (a usage
//                            error outranks a failure). Processes, not threads: the decoder keeps
//                            one module-wide state.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/commands.h"
#include "cli/file_progress.h"
#include "cli/report.h"
#include "cli/streams.h"
#include "cli/tune_source.h"

namespace melodi::cli {

inline constexpr long kMaxJobs = 256;

template <class Each>
int each_tune(unsigned jobs_asked, const std::vector<TuneInput>& inputs, Each each) {
  const auto work = [&](const std::vector<TuneInput>& share) {
    FileProgress progress(jobs_asked > 1 ? 1 : share.size());
    int status = kExitSuccess;
    for (const TuneInput& input : share) {
      progress.clear(); // whatever the tune says starts a line of its own
      status = std::max(status, each(input));
      progress.done();
    }
    return status;
  };
  const std::size_t jobs = std::min<std::size_t>(jobs_asked, inputs.size());
  if (jobs <= 1) return work(inputs);
  std::vector<pid_t> workers;
  int status = kExitSuccess;
  for (std::size_t k = 0; k < jobs; ++k) {
    std::vector<TuneInput> share;
    for (std::size_t i = k; i < inputs.size(); i += jobs)
      share.push_back(inputs[i]);
    std::fflush(nullptr);
    const pid_t pid = fork();
    // A worker ends without the exit that would flush its standard output: it flushes it first.
    if (pid == 0) std::_Exit(finish_output(work(share)));
    if (pid < 0) {
      stderr_stream() << "melodi: error: no worker process: " << std::strerror(errno) << "\n";
      status = kExitError;
      break;
    }
    workers.push_back(pid);
  }
  for (pid_t pid : workers) {
    int code = 0;
    while (waitpid(pid, &code, 0) < 0 && errno == EINTR) {
    }
    status = std::max(status, WIFEXITED(code) ? WEXITSTATUS(code) : kExitError);
  }
  return status;
}

} // namespace melodi::cli
