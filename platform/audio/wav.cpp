// The WAV file sink. libsndfile writes into the staging file of an OutputFile, which puts the
// file in place only once complete. libsndfile is opened with dlopen at the first file, as it
// brings a dozen codec libraries with it.
#include "platform/audio/wav.h"

#include <sndfile.h>

#include "platform/kernel/output_file.h"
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

// libsndfile's functions, bound when the library loads.
struct Sndfile {
  SndfileApi api{};
  RuntimeLibrary library{"libsndfile.so.1",
                         {{"sf_open_fd", api.open_fd},
                          {"sf_command", api.command},
                          {"sf_write_float", api.write_float},
                          {"sf_close", api.close},
                          {"sf_strerror", api.strerror}}};
};

// libsndfile, loaded once per process; library.error() says why when it cannot be had.
const Sndfile& sndfile() {
  static const Sndfile loaded;
  return loaded;
}

} // namespace

std::unique_ptr<WavSink> WavSink::create(const std::string& path, int rate, std::string& error) {
  const Sndfile& loaded = sndfile();
  if (!loaded.library.loaded()) {
    error = path + ": " + loaded.library.error();
    return nullptr;
  }
  const SndfileApi& sf = loaded.api;
  std::unique_ptr<kernel::OutputFile> output = kernel::OutputFile::open(path, error);
  if (output == nullptr) return nullptr;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf.open_fd(output->fd(), SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    error = path + ": " + sf.strerror(nullptr);
    return nullptr;
  }
  sf.command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  try {
    return std::unique_ptr<WavSink>(new WavSink(file, path, std::move(output), rate));
  } catch (...) { // out of memory: the staging file goes with output
    sf.close(file);
    throw;
  }
}

WavSink::WavSink(sf_private_tag* file, std::string path, std::unique_ptr<kernel::OutputFile> output,
                 int rate)
    : file_(file), path_(std::move(path)), output_(std::move(output)), rate_(rate) {}

WavSink::~WavSink() {
  close_file();
}

void WavSink::close_file() {
  if (file_ != nullptr && sndfile().api.close(file_) != 0 && !failed_) {
    failed_ = true;
    error_ = path_ + ": the file could not be completed";
  }
  file_ = nullptr;
}

bool WavSink::write(const float* data, size_t n) {
  if (failed_ || file_ == nullptr) return false;
  if (sndfile().api.write_float(file_, data, static_cast<sf_count_t>(n)) !=
      static_cast<sf_count_t>(n)) {
    failed_ = true;
    error_ = path_ + ": " + sndfile().api.strerror(file_);
    return false;
  }
  return true;
}

bool WavSink::finish() {
  close_file();
  if (failed_) return false;
  if (!output_->commit()) {
    failed_ = true;
    error_ = output_->error();
    return false;
  }
  return true;
}

} // namespace melodi::audio
