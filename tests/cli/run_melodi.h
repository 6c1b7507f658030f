// tests/cli/run_melodi: runs the built melodi program as a user would.
//
// Offers, in namespace melodi::test:
//   RunResult                 what one run gave: exit status (-1 when killed), stdout, stderr
//   Environment               variables set for the run, on top of this process's ("NAME=value")
//   run_melodi(args, input, env)   runs melodi with args (without the program name), input fed
//                             to its standard input, in a process group of its own; waits
//                             for it to end
//   read_bytes(file)          a file's bytes as they are; "" when it cannot be read
//   Running(args, input, env, terminal)
//                             a run started at once: pid(), then finish() to wait; with
//                             terminal (a terminal's path) its standard error goes there, and
//                             the result's err is empty
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/scratch.h"

namespace melodi::test {

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

using Environment = std::vector<std::string>;

std::string read_bytes(const std::filesystem::path& file);

class Running {
public:
  Running(const std::vector<std::string>& args, const std::string& input, const Environment& env,
          const std::string& terminal = "");
  pid_t pid() const { return pid_; }
  RunResult finish();

private:
  ScratchFolder streams_{"cli"};
  pid_t pid_ = -1;
};

std::vector<std::string> environment_with(const Environment& env);
std::vector<char*> pointers(std::vector<std::string>& texts);

RunResult run_melodi(const std::vector<std::string>& args, const std::string& input = "",
                     const Environment& env = {});

} // namespace melodi::test
