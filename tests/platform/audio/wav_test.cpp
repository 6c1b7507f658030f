// The WAV file sink: a complete file appears only when finished, and nothing is left otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

#include "platform/audio/wav.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;

// dir is initialised from scratch, so scratch must stay declared above it.
class WavTest : public ::testing::Test {
protected:
  // Counts whatever lies in the folder, temporary files included, which is how the tests notice
  // leftovers.
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
  }
  ScratchFolder scratch{"wav"};
  const fs::path dir = scratch.path();
};

TEST_F(WavTest, FinishedFileHoldsWhatWasWritten) {
  const std::string path = (dir / "out.wav").string();
  std::string error;
  auto sink = audio::WavSink::create(path, 22050, error);
  ASSERT_NE(sink, nullptr) << error;
  const std::vector<float> ramp = {0.0f, 0.25f, -0.5f, 2.0f}; // 2.0 is clipped, not wrapped
  // 1000 writes of 4 samples add up to the 4000 frames expected below.
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(sink->write(ramp.data(), ramp.size()));
  EXPECT_FALSE(fs::exists(path)) << "nothing at the path before finish";
  ASSERT_TRUE(sink->finish()) << sink->error();
  sink.reset();
  EXPECT_EQ(FilesInDir(), 1u) << "the temporary file is gone";

  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.samplerate, 22050);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.frames, 4000);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // The first four samples are enough, as the file repeats the ramp.
  std::vector<float> back(4);
  ASSERT_EQ(sf_read_float(file, back.data(), 4), 4);
  sf_close(file);
  EXPECT_NEAR(back[1], 0.25f, 1e-4);
  EXPECT_NEAR(back[2], -0.5f, 1e-4);
  // 2.0 is held at the top of the 16-bit range, 32767/32768, which differs from 1.0 by about
  // 0.00003.
  EXPECT_NEAR(back[3], 1.0f, 1e-4);
}

TEST_F(WavTest, UnfinishedSinkLeavesNothingAndKeepsAnOldFile) {
  const fs::path path = dir / "keep.wav";
  { std::ofstream(path) << "old"; }
  std::string error;
  auto sink = audio::WavSink::create(path.string(), 48000, error);
  ASSERT_NE(sink, nullptr) << error;
  const float sample = 0.5f;
  ASSERT_TRUE(sink->write(&sample, 1));
  // No finish was called, so the destructor has to discard the sample already written.
  sink.reset();
  EXPECT_EQ(FilesInDir(), 1u);
  // Still the three bytes of "old": the earlier file survives a write that was given up.
  EXPECT_EQ(fs::file_size(path), 3u);
}

TEST_F(WavTest, UnwritableFolderIsAClearError) {
  std::string error;
  // The parent folder does not exist, so create must return null and put the full path in the
  // message.
  const std::string path = (dir / "missing" / "out.wav").string();
  EXPECT_EQ(audio::WavSink::create(path, 48000, error), nullptr);
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
} // namespace melodi::test
