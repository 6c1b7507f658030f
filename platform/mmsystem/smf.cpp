#include "platform/mmsystem/smf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace melodi::mmsystem {
namespace {

constexpr std::array<uint8_t, 3> kDualAuthoringId = {0x00, 0x00, 0x41};

// A forward-only reader over bytes that never reads past their end.
class Reader {
public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool at_end() const { return pos_ == bytes_.size(); }
  size_t left() const { return bytes_.size() - pos_; }
  std::optional<uint8_t> byte() {
    if (at_end()) return std::nullopt;
    return bytes_[pos_++];
  }
  std::optional<uint8_t> peek() const {
    if (at_end()) return std::nullopt;
    return bytes_[pos_];
  }
  std::optional<uint32_t> be(int width) {
    if (left() < static_cast<size_t>(width)) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
      value = value << 8 | bytes_[pos_++];
    return value;
  }
  // A variable-length quantity of at most 4 bytes.
  std::optional<uint32_t> vlq() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b = byte();
      if (!b) return std::nullopt;
      value = value << 7 | (*b & 0x7Fu);
      if ((*b & 0x80) == 0) return value;
    }
    return std::nullopt;
  }
  std::optional<std::span<const uint8_t>> take(size_t n) {
    if (left() < n) return std::nullopt;
    auto part = bytes_.subspan(pos_, n);
    pos_ += n;
    return part;
  }

private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

bool is_id(std::span<const uint8_t> four, const char* id) {
  return std::memcmp(four.data(), id, 4) == 0;
}

// Data bytes that follow a channel status.
int data_bytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Walks the events of one track; false when they are not whole. Sets marked on the marker.
bool scan_track(std::span<const uint8_t> track, bool& marked) {
  Reader in(track);
  uint8_t running = 0;
  while (!in.at_end()) {
    if (!in.vlq()) return false;
    const auto first = in.peek();
    if (!first) return false;
    if (*first == 0xFF) {
      in.byte();
      const auto type = in.byte();
      const auto length = in.vlq();
      if (!type || !length) return false;
      const auto data = in.take(*length);
      if (!data) return false;
      if (*type == 0x7F && std::ranges::equal(*data, kDualAuthoringId)) marked = true;
      if (*type == 0x2F) return true;
      running = 0;
    } else if (*first == 0xF0 || *first == 0xF7) {
      in.byte();
      const auto length = in.vlq();
      if (!length || !in.take(*length)) return false;
      running = 0;
    } else {
      if (*first & 0x80) running = *in.byte();
      if (running < 0x80 || running >= 0xF0) return false;
      const auto data = in.take(data_bytes(running));
      if (!data || std::ranges::any_of(*data, [](uint8_t b) { return b & 0x80; })) return false;
    }
  }
  return true;
}

} // namespace

SmfScan scan_smf(std::span<const uint8_t> bytes) {
  Reader in(bytes);
  const auto id = in.take(4);
  const auto header_length = in.be(4);
  if (!id || !is_id(*id, "MThd") || !header_length || *header_length < 6) return {};
  const auto header = in.take(*header_length);
  if (!header) return {};
  Reader fields(*header);
  const auto format = fields.be(2), tracks = fields.be(2), division = fields.be(2);
  if (*format > 2 || *tracks == 0 || *division == 0) return {};

  SmfScan scan;
  uint32_t found = 0;
  while (found < *tracks) {
    const auto chunk_id = in.take(4);
    const auto length = in.be(4);
    if (!chunk_id || !length) return {};
    const auto body = in.take(*length);
    if (!body) return {};
    if (!is_id(*chunk_id, "MTrk")) continue; // chunks of other kinds are skipped
    if (!scan_track(*body, scan.dual_authored)) return {};
    ++found;
  }
  scan.valid = true;
  return scan;
}

} // namespace melodi::mmsystem
