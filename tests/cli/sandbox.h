// tests/cli/sandbox: a folder of its own for each run of melodi, and what a test reads of the
// sound a run made.
//
// Offers, in namespace melodi::test:
//   Sandbox                a scratch folder with its own TMPDIR (tmp(), which must hold nothing
//                          after a run) and runtime folder (runtime(), which keeps the speaker's
//                          lock apart from other tests running at the same time); env() the
//                          variables that say so, run(args, input, more) a run with them;
//                          file(name) a path in it, write_file(name, bytes) a file made there,
//                          entries() the names it holds
//   read_bytes(file)       the bytes of file (tests/cli/run_melodi)
//   Sound, measure(file)   a sound file's length in seconds (-1 when it cannot be read), its
//                          rate, channels and libsndfile format, whether anything but silence
//                          is in it, and its samples, interleaved
//   has_ended(pid)         the process has ended; it stays waitable
//   sound_flows(pid, folder)  the process is writing sound into a file in folder: a file it
//                          holds open there (its staging file, which has no name) has grown past
//                          its header
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sndfile.h>

#include "tests/cli/run_melodi.h"

namespace melodi::test {

class Sandbox {
public:
  Sandbox() {
    std::filesystem::create_directory(tmp());
    std::filesystem::create_directory(runtime());
  }
  std::filesystem::path tmp() const { return dir_.path() / "tmp"; }
  std::filesystem::path runtime() const { return dir_.path() / "run"; }
  std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }
  Environment env(const Environment& more = {}) const {
    Environment all{"TMPDIR=" + tmp().string(), "XDG_RUNTIME_DIR=" + runtime().string()};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                const Environment& more = {}) const {
    return run_melodi(args, input, env(more));
  }
  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp()); }
  std::filesystem::path write_file(const std::string& name, const std::string& bytes) const {
    return dir_.write(name, bytes);
  }
  std::vector<std::string> entries() const { return dir_.entries(); }

private:
  ScratchFolder dir_{"cli"};
};

struct Sound {
  double seconds = -1;
  int rate = 0;
  int channels = 0;
  int format = 0;
  bool audible = false;
  std::vector<float> samples;
};

inline Sound measure(const std::filesystem::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (sound == nullptr) return {};
  Sound measured{static_cast<double>(info.frames) / info.samplerate,
                 info.samplerate,
                 info.channels,
                 info.format,
                 false,
                 {}};
  measured.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(sound, measured.samples.data(), info.frames);
  sf_close(sound);
  for (float s : measured.samples)
    measured.audible = measured.audible || s > 0.05f || s < -0.05f;
  return measured;
}

inline bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

inline bool sound_flows(pid_t pid, const std::filesystem::path& folder) {
  constexpr off_t kHeaderBytes = 4096;
  const std::string prefix = (folder / "").string(); // the folder's path and a separator
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    struct stat file {};
    if (target.starts_with(prefix) && stat(entry.path().c_str(), &file) == 0 &&
        file.st_size > kHeaderBytes)
      return true;
  }
  return false;
}

} // namespace melodi::test
