// platform/audio/sound_file: a sink that writes a sound file: WAV itself, FLAC or Ogg Vorbis
// through libsndfile, which is loaded only for them.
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
//                               (platform/kernel/output_file.h); a WAV file into a pipe goes
//                               straight into it instead, as it is written
//                               (platform/audio/wav_file.h)
//   SoundFileSink::finish()     completes the file and puts it in place; false with the reason in
//                               error() when that failed
//   SoundFileSink::error()      why the last write or finish failed
//   SoundFileSink::warning()    after finish: what the user should know (empty: nothing)
// A sink destroyed without finish(), or whose finish() failed, leaves path as it was: there is
// never a half-written file at path (a pipe's reader keeps what it has read).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio/sink.h"
#include "platform/kernel/output_file.h"

namespace melodi::audio {

enum class FileFormat { kWav, kFlac, kOgg };

std::optional<FileFormat> format_named(std::string_view name);
std::optional<FileFormat> format_of(const std::string& path);

struct SoundFileOptions {
  FileFormat format = FileFormat::kWav;
  int rate = 48000;
  int channels = 1;
};

class SoundFileSink : public Sink {
public:
  static std::unique_ptr<SoundFileSink> create(const std::string& path,
                                               const SoundFileOptions& options, std::string& error);
  int sample_rate() const override { return options_.rate; }
  int channels() const override { return options_.channels; }
  virtual bool finish() = 0;
  const std::string& error() const { return error_; }
  const std::string& warning() const { return output_->warning(); }

protected:
  // What every format's sink keeps: the file's name, where its bytes go and how it sounds.
  SoundFileSink(std::string path, std::unique_ptr<kernel::OutputFile> output,
                const SoundFileOptions& options)
      : path_(std::move(path)), output_(std::move(output)), options_(options) {}
  // The sink failed, for reason: false, for the write or finish that failed to return.
  bool fail(std::string reason) {
    failed_ = true;
    error_ = std::move(reason);
    return false;
  }

  std::string path_;
  std::unique_ptr<kernel::OutputFile> output_;
  SoundFileOptions options_;
  bool failed_ = false;

private:
  std::string error_;
};

} // namespace melodi::audio
