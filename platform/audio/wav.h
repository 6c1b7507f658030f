// platform/audio/wav: a sink that writes a WAV file (16-bit PCM, mono) through libsndfile.
//
// Offers, in namespace melodi::audio:
//   WavSink::create(path, rate, error)  opens the sink; null with a message in error when the
//                                       file cannot be made. Samples go to a hidden temporary
//                                       file beside path.
//   WavSink::finish()                   completes the file and moves it to path; false with the
//                                       reason in error() when that failed
//   WavSink::error()                    why the last write or finish failed
// A sink destroyed without finish(), or whose finish() failed, removes its temporary file and
// leaves path as it was: there is never a half-written file at path.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/sink.h"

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

private:
  WavSink(sf_private_tag* file, std::string path, std::string temp_path, int rate);
  void close_file();

  sf_private_tag* file_; // null once closed
  std::string path_;
  std::string temp_path_;
  int rate_;
  bool failed_ = false;
  std::string error_;
};

} // namespace melodi::audio
