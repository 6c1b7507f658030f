// platform/audio/wav: a sink that writes a WAV file (16-bit PCM, mono) through libsndfile.
//
// Offers, in namespace melodi::audio:
//   WavSink::create(path, rate, error)  opens the sink; null with a message in error when the
//                                       file cannot be made. Samples go to the staging file of
//                                       an OutputFile (platform/kernel/output_file.h)
//   WavSink::finish()                   completes the file and puts it in place; false with the
//                                       reason in error() when that failed
//   WavSink::error()                    why the last write or finish failed
//   WavSink::warning()                  after finish: what the user should know (empty: nothing)
// A sink destroyed without finish(), or whose finish() failed, leaves path as it was: there is
// never a half-written file at path.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/sink.h"
#include "platform/kernel/output_file.h"

struct sf_private_tag; // libsndfile's SNDFILE

namespace melodi::audio {

class WavSink final : public Sink {
public:
  static std::unique_ptr<WavSink> create(const std::string& path, int rate, std::string& error);
  ~WavSink() override;
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  int sample_rate() const override { return rate_; }
  bool write(const float* data, size_t n) override;
  bool finish();
  const std::string& error() const { return error_; }
  const std::string& warning() const { return output_->warning(); }

private:
  WavSink(sf_private_tag* file, std::string path, std::unique_ptr<kernel::OutputFile> output,
          int rate);
  void close_file();

  sf_private_tag* file_; // null once closed
  std::string path_;
  std::unique_ptr<kernel::OutputFile> output_;
  int rate_;
  bool failed_ = false;
  std::string error_;
};

} // namespace melodi::audio
