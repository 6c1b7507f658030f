// The WAV file sink. The file is written under a temporary name in the target's folder and
// renamed into place only once complete. libsndfile is opened with dlopen at the first file,
// as it brings a dozen codec libraries with it.
#include "platform/audio/wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include "platform/runtime_library.h"

namespace melodi::audio {
namespace {

struct SndfileApi {
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_command) command;
  decltype(&sf_write_float) write_float;
  decltype(&sf_close) close;
  decltype(&sf_strerror) strerror;
};

const SndfileApi* load_once() {
  static SndfileApi api;
  void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
  const bool complete = library != nullptr && bind(library, "sf_open_fd", api.open_fd) &&
                        bind(library, "sf_command", api.command) &&
                        bind(library, "sf_write_float", api.write_float) &&
                        bind(library, "sf_close", api.close) &&
                        bind(library, "sf_strerror", api.strerror);
  return complete ? &api : nullptr;
}

// libsndfile, loaded once per process; null when it cannot be had.
const SndfileApi* sndfile() {
  static const SndfileApi* api = load_once();
  return api;
}

// The folder part of path, with its slash ("" for a bare name).
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::unique_ptr<WavSink> WavSink::create(const std::string& path, int rate, std::string& error) {
  const SndfileApi* sf = sndfile();
  if (sf == nullptr) {
    error = path + ": libsndfile could not be loaded";
    return nullptr;
  }
  std::string temp = folder_of(path) + ".melodi-wav-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  const mode_t mask = umask(0); // mkstemp makes the file private; give it the usual mode
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf->open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    error = path + ": " + sf->strerror(nullptr);
    close(fd);
    unlink(temp.c_str());
    return nullptr;
  }
  sf->command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  try {
    return std::unique_ptr<WavSink>(new WavSink(file, path, temp, rate));
  } catch (...) { // out of memory: nothing may be left behind
    sf->close(file);
    unlink(temp.c_str());
    throw;
  }
}

WavSink::WavSink(sf_private_tag* file, std::string path, std::string temp_path, int rate)
    : file_(file), path_(std::move(path)), temp_path_(std::move(temp_path)), rate_(rate) {}

WavSink::~WavSink() {
  close_file();
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
}

void WavSink::close_file() {
  if (file_ != nullptr && sndfile()->close(file_) != 0 && !failed_) {
    failed_ = true;
    error_ = path_ + ": the file could not be completed";
  }
  file_ = nullptr;
}

bool WavSink::write(const float* data, size_t n) {
  if (failed_ || file_ == nullptr) return false;
  if (sndfile()->write_float(file_, data, static_cast<sf_count_t>(n)) !=
      static_cast<sf_count_t>(n)) {
    failed_ = true;
    error_ = path_ + ": " + sndfile()->strerror(file_);
    return false;
  }
  return true;
}

bool WavSink::finish() {
  close_file();
  if (failed_) return false;
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    failed_ = true;
    error_ = path_ + ": " + std::strerror(errno);
    return false;
  }
  temp_path_.clear();
  return true;
}

} // namespace melodi::audio
