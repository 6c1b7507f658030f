// Byte strings for tests: written and shown as hex pairs ("4D 54 72 6B").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace melodi::test {

using Bytes = std::vector<uint8_t>;

// Reads hex pairs separated by blanks or line breaks.
inline Bytes Hex(std::string_view text) {
  Bytes bytes;
  std::string pair;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    pair += c;
    if (pair.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
      pair.clear();
    }
  }
  return bytes;
}

// Shows bytes as upper-case hex pairs separated by blanks.
inline std::string ToHex(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

inline Bytes BytesOf(const char* data, std::size_t size) {
  return Bytes(reinterpret_cast<const uint8_t*>(data),
               reinterpret_cast<const uint8_t*>(data) + size);
}

} // namespace melodi::test
