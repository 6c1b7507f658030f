// Golden MIDI files: the images of a few tunes, byte for byte and as readable dumps, each
// checked by hand against the tune. Each image is also left in the MIDI output folder for the
// independent reader. With MELODI_REGENERATE_GOLDEN=1 set, the goldens are rewritten instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "control/midifile.h"
#include "tests/control/record_util.h"
#include "tests/tools/bytes.h"
#include "tests/tools/smf.h"

namespace {

using melodi::test::Bytes;
using melodi::test::BytesOf;

struct GoldenRow {
  const char* name;
  const char* tune;
};

const GoldenRow kGoldens[] = {
    {"quarter", "T120 c"},
    {"articulation", "T120 ML c d MN e P MS f ct c V50 g2."},
    {"tracks", "T120 TS3/4 c e g | O2 c2. | V80 e g P"},
    {"tempo", "T60 c T120 d T7 e8 T151 f8"},
    {"hold", "T90 H2 L8 ch d'h e. c16t c"},
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(GoldenMidiFiles, MatchByteForByte) {
  const bool regenerate = std::getenv("MELODI_REGENERATE_GOLDEN") != nullptr;
  for (const auto& row : kGoldens) {
    SCOPED_TRACE(row.name);
    auto tune = melodi::test::NewControlRecord();
    std::string buff(16384, '\0');
    int16_t size = GetMidiFileString(tune.get(), row.tune, buff.data(), 16384);
    ASSERT_GT(size, 0);
    buff.resize(static_cast<std::size_t>(size));
    std::string error;
    Bytes bytes = BytesOf(buff.data(), buff.size());
    auto smf = melodi::test::ReadSmf(bytes, error);
    ASSERT_TRUE(smf) << error;
    std::string dump = std::string("tune: ") + row.tune + "\n" + melodi::test::DumpSmf(*smf, bytes);
    const std::string golden = std::string(MELODI_TEST_DATA "/midi/") + row.name;
    if (regenerate) {
      WriteFile(golden + ".mid", buff);
      WriteFile(golden + ".txt", dump);
    }
    EXPECT_EQ(dump, ReadFile(golden + ".txt"));
    EXPECT_TRUE(buff == ReadFile(golden + ".mid")) << "the bytes differ from " << golden << ".mid";
    WriteFile(std::string(MELODI_MIDI_OUT "/") + row.name + ".mid", buff);
  }
}

} // namespace
