// platform/audio/sound_file: a sink that writes a sound file (WAV, FLAC or Ogg Vorbis) through
// libsndfile.
//
// Offers, in namespace melodi::audio:
//   FileFormat                  kWav (16-bit PCM), kFlac (16-bit) or kOgg (Vorbis)
//   format_named(name)          the format "wav", "flac" or "ogg" names, in any case; nullopt for
//                               any other name
//   format_of(path)             the format path's extension names (.wav, .flac or .ogg, in any
//                               case); nullopt for another extension or none
//   SoundFileOptions            the format, the sample rate (Hz) and the channels (1 or 2)
//   SoundFileSink::create(path, options, error)
//                               opens the sink; null with a message in error when the file cannot
//                               be made. Samples go to the staging file of an OutputFile
//                               (platform/kernel/output_file.h)
//   SoundFileSink::finish()     completes the file and puts it in place; false with the reason in
//                               error() when that failed
//   SoundFileSink::error()      why the last write or finish failed
//   SoundFileSink::warning()    after finish: what the user should know (empty: nothing)
// A sink destroyed without finish(), or whose finish() failed, leaves path as it was: there is
// never a half-written file at path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/sink.h"
#include "platform/kernel/output_file.h"

struct sf_private_tag; // libsndfile's SNDFILE

namespace melodi::audio {

enum class FileFormat { kWav, kFlac, kOgg };

std::optional<FileFormat> format_named(std::string_view name);
std::optional<FileFormat> format_of(const std::string& path);

struct SoundFileOptions {
  FileFormat format = FileFormat::kWav;
  int rate = 48000;
  int channels = 1;
};

class SoundFileSink final : public Sink {
public:
  static std::unique_ptr<SoundFileSink> create(const std::string& path,
                                               const SoundFileOptions& options, std::string& error);
  ~SoundFileSink() override;
  SoundFileSink(const SoundFileSink&) = delete;
  SoundFileSink& operator=(const SoundFileSink&) = delete;

  int sample_rate() const override { return options_.rate; }
  int channels() const override { return options_.channels; }
  bool write(const float* data, size_t n) override;
  bool finish();
  const std::string& error() const { return error_; }
  const std::string& warning() const { return output_->warning(); }

private:
  SoundFileSink(sf_private_tag* file, std::string path, std::unique_ptr<kernel::OutputFile> output,
                const SoundFileOptions& options);
  void close_file();

  sf_private_tag* file_; // null once closed
  std::string path_;
  std::unique_ptr<kernel::OutputFile> output_;
  SoundFileOptions options_;
  bool failed_ = false;
  std::string error_;
};

} // namespace melodi::audio
