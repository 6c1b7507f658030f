/*
 * Turns float samples into 16-bit PCM and writes them behind a 44-byte RIFF header, either into an
 * output file's staging or straight into a pipe. The first write sends a header with placeholder
 * sizes, and later writes append samples and count their bytes. Finishing turns that count into
 * the real sizes, rewrites the header where the destination is not a pipe, and commits. A failure
 * is remembered, so later writes and the finish return false.
 */
#include "platform/audio/wav_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kernel/output_file.h"
#include "platform/maths.h"

namespace melodi::audio {
namespace {

constexpr std::size_t kHeaderBytes = 44;
// The RIFF size counts everything after its own 8 bytes, so 36 header bytes plus the data must fit
// in 32 bits: at most 4294967259 bytes of samples.
constexpr uint64_t kLargestData = 0xFFFFFFFFull - (kHeaderBytes - 8); // the RIFF size must fit
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
void put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  put16(at, static_cast<uint16_t>(value));
  put16(at + 2, static_cast<uint16_t>(value >> 16));
}

// The canonical header: RIFF, a 16-byte fmt chunk of PCM, and the data chunk's header.
void make_header(uint8_t* header, const SoundFileOptions& options, uint32_t riff_size,
                 uint32_t data_size) {
  const auto channels = static_cast<uint16_t>(options.channels);
  const auto rate = static_cast<uint32_t>(options.rate);
  std::memcpy(header, "RIFF", 4);
  put32(header + 4, riff_size);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1); // PCM
  put16(header + 22, channels);
  put32(header + 24, rate);
  // Bytes per second, at two bytes a sample: 48000 Hz stereo gives 192000.
  put32(header + 28, rate * channels * 2);
  put16(header + 32, static_cast<uint16_t>(channels * 2));
  put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, data_size);
}

// A sample as 16 bits, as libsndfile converts with clipping on: scaled to 32 bits (by 2^31,
// clipped at the ends, rounded to the nearest), of which the upper 16 are kept.
int16_t to_pcm16(float sample) {
  const float scaled = sample * 2147483648.0f;
  // Clipping comes before the conversion, as 1.0 scales to 2^31, one more than an int32_t holds.
  // In range, 0.5 becomes 2^30, and its upper half is 16384.
  if (static_cast<double>(scaled) >= 2147483647.0) return 32767;
  if (static_cast<double>(scaled) <= -2147483648.0) return -32768;
  const int32_t value = round_half_even(scaled);
  return static_cast<int16_t>(value >> 16);
}

class WavFileSink final : public SoundFileSink {
public:
  // The pipe flag is read from the base's output_, since the parameter has been moved from by
  // then.
  WavFileSink(std::string path, std::unique_ptr<kernel::OutputFile> output,
              const SoundFileOptions& options)
      : SoundFileSink(std::move(path), std::move(output), options), pipe_(output_->pipe()) {}

  bool write(const float* data, size_t n) override;
  bool finish() override;

private:
  bool put(const void* bytes, std::size_t count);
  bool put_header(uint32_t riff_size, uint32_t data_size);

  bool pipe_;              // written straight into the destination
  bool started_ = false;   // the header is written
  uint64_t data_size_ = 0; // bytes of samples written
  std::vector<uint8_t> bytes_;
};

bool WavFileSink::put(const void* bytes, std::size_t count) {
  if (pipe_ ? output_->stream(bytes, count) : output_->write(bytes, count)) return true;
  return fail(output_->error());
}

bool WavFileSink::put_header(uint32_t riff_size, uint32_t data_size) {
  uint8_t header[kHeaderBytes];
  make_header(header, options_, riff_size, data_size);
  return put(header, sizeof header);
}

bool WavFileSink::write(const float* data, size_t n) {
  if (failed_) return false;
  const std::size_t samples = n * static_cast<std::size_t>(options_.channels);
  // Checked before any byte of this call goes out; it also keeps the 32-bit casts in finish() from
  // truncating.
  if (data_size_ + 2 * samples > kLargestData)
    return fail(path_ + ": the sound is too long for a WAV file (4 GiB)");
  // The sizes are filled in at finish(); a pipe's reader is told they are unknown.
  if (!started_ && !put_header(kUnknownSize, kUnknownSize)) return false;
  // Set even when n is 0, so the header goes out only once.
  started_ = true;
  bytes_.resize(2 * samples);
  for (std::size_t i = 0; i < samples; ++i)
    put16(&bytes_[2 * i], static_cast<uint16_t>(to_pcm16(data[i])));
  if (!put(bytes_.data(), bytes_.size())) return false;
  data_size_ += bytes_.size();
  return true;
}

bool WavFileSink::finish() {
  if (failed_) return false;
  const auto data_size = static_cast<uint32_t>(data_size_);
  const auto riff_size = static_cast<uint32_t>(data_size_ + kHeaderBytes - 8);
  // Nothing was written, so the sizes are already known, for a pipe too: 0 of data and 36 for
  // RIFF.
  if (!started_) {
    if (!put_header(riff_size, data_size)) return false;
    started_ = true;
  } else if (!pipe_) {
    uint8_t header[kHeaderBytes];
    make_header(header, options_, riff_size, data_size);
    // Overwrites the placeholder header at offset 0, before the commit puts the file in place. One
    // second of 48000 Hz mono gives sizes 96000 and 96036.
    if (pwrite(output_->fd(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
      return fail(path_ + ": " + std::strerror(errno));
  }
  return output_->commit() || fail(output_->error());
}

} // namespace

std::unique_ptr<SoundFileSink>
create_wav_sink(const std::string& path, const SoundFileOptions& options, std::string& error) {
  std::unique_ptr<kernel::OutputFile> output = kernel::OutputFile::open(path, error);
  if (output == nullptr) return nullptr;
  return std::make_unique<WavFileSink>(path, std::move(output), options);
}

} // namespace melodi::audio
