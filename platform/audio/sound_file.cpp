// The sound file sinks. A WAV file is written here (platform/audio/wav_file); for FLAC and Ogg
// Vorbis, libsndfile writes into the staging file of an OutputFile, which puts the file in place
// only once complete. libsndfile is opened with dlopen at the first such file, as it brings a
// dozen codec libraries with it.
#include "platform/audio/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/audio/wav_file.h"
#include "platform/kernel/output_file.h"
#include "platform/runtime_library.h"

namespace melodi::audio {
namespace {

// Turns blocks of float samples into an encoded sound file. A name or a path's extension picks a
// row of the format table, and create opens a staging file and hands its descriptor to libsndfile.
// Each write then encodes through that handle, and finish closes it before the commit, as closing
// is what completes the file. The first failure sticks: later writes are refused and nothing is
// committed.
struct SndfileApi {
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_command) command;
  decltype(&sf_writef_float) writef_float;
  decltype(&sf_close) close;
  decltype(&sf_strerror) strerror;
};

// libsndfile's functions, bound when the library loads.
struct Sndfile {
  // Must stay declared before library: members initialise in order, so api{} coming second would
  // clear the pointers just bound.
  SndfileApi api{};
  RuntimeLibrary library{"libsndfile.so.1",
                         {{"sf_open_fd", api.open_fd},
                          {"sf_command", api.command},
                          {"sf_writef_float", api.writef_float},
                          {"sf_close", api.close},
                          {"sf_strerror", api.strerror}}};
};

// libsndfile, loaded once per process; library.error() says why when it cannot be had.
const Sndfile& sndfile() {
  static const Sndfile loaded;
  return loaded;
}

struct FormatName {
  const char* name;
  FileFormat format;
  int sndfile_format;
};

// Names are in lower case, as format_named lowers its input before comparing.
constexpr FormatName kFormats[] = {
    {"wav", FileFormat::kWav, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"flac", FileFormat::kFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ogg", FileFormat::kOgg, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
};

int sndfile_format(FileFormat format) {
  for (const FormatName& row : kFormats)
    if (row.format == format) return row.sndfile_format;
  return 0;
}

} // namespace

std::optional<FileFormat> format_named(std::string_view name) {
  std::string lower(name);
  // tolower takes an unsigned char value; a negative char would be undefined behaviour.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FormatName& row : kFormats)
    if (lower == row.name) return row.format;
  return std::nullopt;
}

// "a/Take.WAV" gives ".WAV", then "WAV", which matches "wav". A bare trailing dot leaves an empty
// name, which matches no row.
std::optional<FileFormat> format_of(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension.empty()) return std::nullopt;
  return format_named(std::string_view(extension).substr(1));
}

namespace {

// A FLAC or Ogg Vorbis file, through libsndfile.
class SndfileSink final : public SoundFileSink {
public:
  static std::unique_ptr<SoundFileSink> create(const std::string& path,
                                               const SoundFileOptions& options, std::string& error);
  ~SndfileSink() override;
  SndfileSink(const SndfileSink&) = delete;
  SndfileSink& operator=(const SndfileSink&) = delete;

  bool write(const float* data, size_t n) override;
  bool finish() override;

private:
  SndfileSink(SNDFILE* file, std::string path, std::unique_ptr<kernel::OutputFile> output,
              const SoundFileOptions& options)
      : SoundFileSink(std::move(path), std::move(output), options), file_(file) {}
  void close_file();

  SNDFILE* file_; // null once closed
};

} // namespace

std::unique_ptr<SoundFileSink> SoundFileSink::create(const std::string& path,
                                                     const SoundFileOptions& options,
                                                     std::string& error) {
  if (options.format == FileFormat::kWav) return create_wav_sink(path, options, error);
  return SndfileSink::create(path, options, error);
}

std::unique_ptr<SoundFileSink>
SndfileSink::create(const std::string& path, const SoundFileOptions& options, std::string& error) {
  const Sndfile& loaded = sndfile();
  if (!loaded.library.loaded()) {
    error = path + ": " + loaded.library.error();
    return nullptr;
  }
  const SndfileApi& sf = loaded.api;
  std::unique_ptr<kernel::OutputFile> output = kernel::OutputFile::open(path, error);
  if (output == nullptr) return nullptr;
  SF_INFO info{};
  info.samplerate = options.rate;
  info.channels = options.channels;
  info.format = sndfile_format(options.format);
  SNDFILE* file = sf.open_fd(output->fd(), SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    error = path + ": " + sf.strerror(nullptr);
    return nullptr;
  }
  sf.command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  try {
    return std::unique_ptr<SoundFileSink>(new SndfileSink(file, path, std::move(output), options));
  } catch (...) { // out of memory: the staging file goes with output
    sf.close(file);
    throw;
  }
}

SndfileSink::~SndfileSink() {
  close_file();
}

void SndfileSink::close_file() {
  if (file_ != nullptr && sndfile().api.close(file_) != 0 && !failed_)
    fail(path_ + ": the file could not be completed");
  file_ = nullptr;
}

bool SndfileSink::write(const float* data, size_t n) {
  if (failed_ || file_ == nullptr) return false;
  if (sndfile().api.writef_float(file_, data, static_cast<sf_count_t>(n)) !=
      static_cast<sf_count_t>(n))
    return fail(path_ + ": " + sndfile().api.strerror(file_));
  return true;
}

bool SndfileSink::finish() {
  close_file();
  if (failed_) return false;
  return output_->commit() || fail(output_->error());
}

} // namespace melodi::audio
