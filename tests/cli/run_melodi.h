// tests/cli/run_melodi: runs the built melodi program as a user would.
//
// Offers, in namespace melodi::test:
//   RunResult                 what one run gave: exit status (-1 when killed), stdout, stderr
//   run_melodi(args, input)   runs melodi with args (without the program name), input fed to
//                             its standard input; waits for it to end
//   TempDir                   a fresh directory, removed with everything in it at destruction
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace melodi::test {

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunResult run_melodi(const std::vector<std::string>& args, const std::string& input = "");

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes content (bytes as they are) into the file name in the directory; returns its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;

private:
  std::filesystem::path path_;
};

} // namespace melodi::test
