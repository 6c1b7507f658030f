// The check of a Standard MIDI File before it plays, and the search for the dual-authoring mark.
#include "platform/mmsystem/smf.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using melodi::mmsystem::scan_smf;

// Bytes from hex pairs separated by blanks.
std::vector<uint8_t> Hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<uint8_t> bytes;
  unsigned value;
  while (in >> std::hex >> value)
    bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

constexpr const char* kHeader1 = "4D 54 68 64 00 00 00 06 00 00 00 01 00 60 ";
constexpr const char* kHeader2 = "4D 54 68 64 00 00 00 06 00 01 00 02 00 60 ";
constexpr const char* kMTrk = "4D 54 72 6B ";

struct Case {
  const char* name;
  std::string bytes;
  bool valid;
  bool marked;
};

const Case kCases[] = {
    {"one track, note and end",
     std::string(kHeader1) + kMTrk + "00 00 00 0C 00 90 3C 7F 60 80 3C 00 00 FF 2F 00", true,
     false},
    {"the marker", std::string(kHeader1) + kMTrk + "00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00",
     true, true},
    {"marker in the second track",
     std::string(kHeader2) + kMTrk + "00 00 00 04 00 FF 2F 00 " + kMTrk +
         "00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00",
     true, true},
    {"other sequencer-specific data",
     std::string(kHeader1) + kMTrk + "00 00 00 0B 00 FF 7F 03 00 00 42 00 FF 2F 00", true, false},
    {"marker data longer",
     std::string(kHeader1) + kMTrk + "00 00 00 0C 00 FF 7F 04 00 00 41 00 00 FF 2F 00", true,
     false},
    {"running status, program, sysex",
     std::string(kHeader1) + kMTrk +
         "00 00 00 13 00 C0 05 00 90 3C 7F 10 3C 00 00 F0 02 7E F7 00 FF 2F 00",
     true, false},
    {"foreign chunk skipped",
     std::string(kHeader1) + "58 59 5A 57 00 00 00 02 AA BB " + kMTrk + "00 00 00 04 00 FF 2F 00",
     true, false},
    {"header longer than 6",
     "4D 54 68 64 00 00 00 08 00 00 00 01 00 60 00 00 " + std::string(kMTrk) +
         "00 00 00 04 00 FF 2F 00",
     true, false},
    {"empty", "", false, false},
    {"RIFF, not MIDI", "52 49 46 46 00 00 00 04 57 41 56 45", false, false},
    {"header cut short", "4D 54 68 64 00 00 00 06 00 00 00", false, false},
    {"format 3",
     "4D 54 68 64 00 00 00 06 00 03 00 01 00 60 " + std::string(kMTrk) + "00 00 00 04 00 FF 2F 00",
     false, false},
    {"no tracks announced", "4D 54 68 64 00 00 00 06 00 00 00 00 00 60", false, false},
    {"division 0",
     "4D 54 68 64 00 00 00 06 00 00 00 01 00 00 " + std::string(kMTrk) + "00 00 00 04 00 FF 2F 00",
     false, false},
    {"track missing", std::string(kHeader2) + kMTrk + "00 00 00 04 00 FF 2F 00", false, false},
    {"track longer than the file", std::string(kHeader1) + kMTrk + "00 00 01 00 00 FF 2F 00", false,
     false},
    {"event cut short", std::string(kHeader1) + kMTrk + "00 00 00 03 00 90 3C", false, false},
    {"meta longer than the track", std::string(kHeader1) + kMTrk + "00 00 00 05 00 FF 7F 09 00",
     false, false},
    {"running status with none before",
     std::string(kHeader1) + kMTrk + "00 00 00 07 00 3C 7F 00 FF 2F 00", false, false},
    {"delta of five bytes",
     std::string(kHeader1) + kMTrk + "00 00 00 09 FF FF FF FF 7F FF 2F 00 00", false, false},
    {"data byte with bit 7", std::string(kHeader1) + kMTrk + "00 00 00 08 00 90 3C 80 00 FF 2F 00",
     false, false},
};

TEST(ScanSmf, ChecksTheFileAndFindsTheMarker) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto bytes = Hex(c.bytes);
    const auto scan = scan_smf(bytes);
    EXPECT_EQ(scan.valid, c.valid);
    if (c.valid) {
      EXPECT_EQ(scan.dual_authored, c.marked);
    }
  }
}

// A file cut anywhere inside its last track is not a whole file.
TEST(ScanSmf, RefusesEveryTruncation) {
  const auto bytes =
      Hex(std::string(kHeader1) + kMTrk + "00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00");
  ASSERT_TRUE(scan_smf(bytes).valid);
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(scan_smf(std::span(bytes.data(), n)).valid);
  }
}

} // namespace
