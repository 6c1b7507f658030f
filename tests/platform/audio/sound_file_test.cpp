// The sound file sink: a complete file in the format asked for appears only when finished, and
// nothing is left otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

#include "platform/audio/sound_file.h"
#include "tests/tools/scratch.h"

namespace melodi::test {
namespace {

namespace fs = std::filesystem;
using audio::FileFormat;
using audio::SoundFileSink;

// Googletest builds a new fixture object for each test, so every test works in a ScratchFolder
// object of its own and can count what a sink leaves there.
class SoundFileTest : public ::testing::Test {
protected:
  // Walks the folder to the default-constructed end iterator, so it counts every entry directly in
  // it, a temporary file beside the target included.
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
  }
  ScratchFolder scratch{"sound-file"};
  // Initialised from scratch, so it must stay declared after it: members are built in order of
  // declaration.
  const fs::path dir = scratch.path();
};

TEST_F(SoundFileTest, FinishedFileHoldsWhatWasWritten) {
  const std::string path = (dir / "out.wav").string();
  std::string error;
  auto sink = SoundFileSink::create(path, {FileFormat::kWav, 22050, 1}, error);
  ASSERT_NE(sink, nullptr) << error;
  const std::vector<float> ramp = {0.0f, 0.25f, -0.5f, 2.0f}; // 2.0 is clipped, not wrapped
  // 1000 writes of four mono samples make the 4000 frames checked below.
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
  // One ramp is enough to judge the samples. A 16-bit step is 1/32768, about 0.00003, so the
  // tolerance of 1e-4 allows about three steps; the clipped 2.0 comes back as at most 32767/32768,
  // about 0.99997.
  std::vector<float> back(4);
  ASSERT_EQ(sf_read_float(file, back.data(), 4), 4);
  sf_close(file);
  EXPECT_NEAR(back[1], 0.25f, 1e-4);
  EXPECT_NEAR(back[2], -0.5f, 1e-4);
  EXPECT_NEAR(back[3], 1.0f, 1e-4);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The WAV file written here is byte for byte the one libsndfile writes with clipping on, for
// samples at and beyond the ends, halfway between two steps, and of any size, in mono and in
// stereo, and for no samples at all.
TEST_F(SoundFileTest, WavIsWhatLibsndfileWrites) {
  // In 16-bit steps, 0.5f / 32768 lies halfway between levels 0 and 1, and 32767.5f / 32768
  // halfway between the top level, 32767, and one that does not fit.
  std::vector<float> samples = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                2.0f,
                                -2.0f,
                                0.99999f,
                                -0.99999f,
                                0.5f / 32768,
                                1.5f / 32768,
                                -0.5f / 32768,
                                -2.5f / 32768,
                                1e-9f,
                                32767.5f / 32768,
                                -32768.5f / 32768,
                                1e30f,
                                -1e30f};
  // The amplitude grows with i: it reaches 1 at i = 9000 and about 2.2 at the end, so the later
  // part also goes through clipping.
  for (int i = 0; i < 20000; ++i) // a sweep through every level and between them
    samples.push_back(std::sin(static_cast<float>(i) * 0.37f) * (static_cast<float>(i) / 9000));
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    // The 17 samples above and the 20000 of the sweep make 20017 mono frames or 10008 stereo
    // frames; the odd sample left over in stereo is not written.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    for (const size_t written : {size_t{0}, frames}) {
      const std::string ours = (dir / "ours.wav").string(), theirs = (dir / "theirs.wav").string();
      std::string error;
      auto sink = SoundFileSink::create(ours, {FileFormat::kWav, 44100, channels}, error);
      ASSERT_NE(sink, nullptr) << error;
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = channels;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* file = sf_open(theirs.c_str(), SFM_WRITE, &info);
      ASSERT_NE(file, nullptr);
      // libsndfile does not clip by default: a float beyond full scale would wrap round when
      // turned into an integer, and the two files would differ.
      sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
      // Blocks of 1000 frames with a shorter last one: 17 frames in mono, 8 in stereo. With no
      // frames to write the loop is skipped, and the files are compared without samples.
      for (size_t at = 0; at < written; at += 1000) {
        const size_t n = std::min<size_t>(1000, written - at);
        // The position counts frames, the vector holds samples: frame 1000 in stereo starts at
        // sample 2000.
        const float* block = samples.data() + at * static_cast<size_t>(channels);
        ASSERT_TRUE(sink->write(block, n));
        ASSERT_EQ(sf_writef_float(file, block, static_cast<sf_count_t>(n)),
                  static_cast<sf_count_t>(n));
      }
      // Both files must be complete before they are compared; libsndfile brings the sizes in its
      // header up to date at the latest on closing.
      sf_close(file);
      ASSERT_TRUE(sink->finish()) << sink->error();
      // A plain comparison inside EXPECT_TRUE keeps a failure from printing both files in full.
      EXPECT_TRUE(read_all(ours) == read_all(theirs)) << written << " frames";
    }
  }
}

// Into a pipe, a WAV file goes out as it is written: the header, its sizes unknown, with the
// first samples, before the sink is finished.
TEST_F(SoundFileTest, WavIntoAPipeGoesOutAsItIsWritten) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string error;
  // The sink takes a path, and /dev/fd/N names the pipe's write end as one. A pipe cannot be
  // sought in, so sizes could not be filled in afterwards.
  auto sink = SoundFileSink::create("/dev/fd/" + std::to_string(ends[1]),
                                    {FileFormat::kWav, 8000, 1}, error);
  ASSERT_NE(sink, nullptr) << error;
  const std::vector<float> block(100, 0.25f);
  ASSERT_TRUE(sink->write(block.data(), block.size()));
  // The header's 44 bytes and 100 samples of two bytes each. Had the sink kept them back, the read
  // below would wait, as the write end is still open.
  std::string got(44 + 200, '\0');
  ASSERT_EQ(read(ends[0], got.data(), got.size()), static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(got.substr(4, 4), "\xff\xff\xff\xff");
  EXPECT_EQ(got.substr(36, 8), "data\xff\xff\xff\xff");
  // 8192 is 0x2000, low byte first. The length is given because the first byte is a NUL, which
  // would end a plain literal.
  EXPECT_EQ(got.substr(44, 2), std::string("\x00\x20", 2)); // 0.25 is 8192
  ASSERT_TRUE(sink->write(block.data(), block.size()));
  ASSERT_TRUE(sink->finish()) << sink->error();
  sink.reset();
  // With the sink gone and this end closed, a read finds the end of the pipe rather than waiting
  // when no bytes are left.
  close(ends[1]);
  char rest[512];
  // Exactly the second block: finishing adds no bytes to the pipe. The buffer has room for more,
  // so extra bytes would show.
  EXPECT_EQ(read(ends[0], rest, sizeof rest), 200);
  close(ends[0]);
}

// Every format holds stereo frames whole: a write counts frames, each of two samples, and the
// channels stay apart (left a tone, right silence).
TEST_F(SoundFileTest, EveryFormatHoldsStereoFrames) {
  const struct Row {
    FileFormat format;
    const char* name;
    int sndfile_format;
    float tolerance; // Vorbis is lossy
  } rows[] = {
      {FileFormat::kWav, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1e-4f},
      {FileFormat::kFlac, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1e-4f},
      {FileFormat::kOgg, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05f},
  };
  constexpr int kFrames = 48000;
  std::vector<float> frames(2 * kFrames, 0.0f);
  for (int i = 0; i < kFrames; ++i)
    frames[2 * static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(i * 0.0576)); // 440 Hz
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (dir / row.name).string();
    std::string error;
    auto sink = SoundFileSink::create(path, {row.format, 48000, 2}, error);
    ASSERT_NE(sink, nullptr) << error;
    EXPECT_EQ(sink->channels(), 2);
    ASSERT_TRUE(sink->write(frames.data(), kFrames));
    ASSERT_TRUE(sink->finish()) << sink->error();

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format, row.sndfile_format);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, kFrames);
    std::vector<float> back(frames.size());
    EXPECT_EQ(sf_readf_float(file, back.data(), kFrames), kFrames);
    sf_close(file);
    float left_error = 0, right_peak = 0;
    // The index counts samples and starts even, so i is always left and i + 1 right. The first and
    // last 500 frames are not compared.
    for (size_t i = 1000; i < back.size() - 1000; i += 2) {
      left_error = std::max(left_error, std::abs(back[i] - frames[i]));
      right_peak = std::max(right_peak, std::abs(back[i + 1]));
    }
    EXPECT_LT(left_error, row.tolerance);
    EXPECT_LT(right_peak, row.tolerance);
  }
}

// Case does not matter, and only the last part of the path counts: the dot in a.b is no extension.
// format_of needs a dot before the extension, while format_named takes the bare name.
TEST(SoundFileFormat, FollowsTheNameOrTheExtension) {
  const struct Row {
    const char* path;
    std::optional<FileFormat> format;
  } rows[] = {
      {"tune.wav", FileFormat::kWav},
      {"tune.FLAC", FileFormat::kFlac},
      {"a.b/tune.ogg", FileFormat::kOgg},
      {"tune.mp3", std::nullopt},
      {"tune", std::nullopt},
      {"wav", std::nullopt},
      {".wav", std::nullopt}, // a hidden file's name, not an extension
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(audio::format_of(row.path), row.format);
  }
  EXPECT_EQ(audio::format_named("Ogg"), FileFormat::kOgg);
  EXPECT_EQ(audio::format_named("aiff"), std::nullopt);
}

TEST_F(SoundFileTest, UnfinishedSinkLeavesNothingAndKeepsAnOldFile) {
  // The inner braces below end the stream's life, so the old text is on disk before the sink is
  // made.
  const fs::path path = dir / "keep.wav";
  { std::ofstream(path) << "old"; }
  std::string error;
  auto sink = SoundFileSink::create(path.string(), {}, error);
  ASSERT_NE(sink, nullptr) << error;
  const float sample = 0.5f;
  ASSERT_TRUE(sink->write(&sample, 1));
  // Destroyed without finish, the sink must give up its own file and leave the target alone.
  sink.reset();
  EXPECT_EQ(FilesInDir(), 1u);
  // Three bytes are the text "old"; a WAV header alone would be longer.
  EXPECT_EQ(fs::file_size(path), 3u);
}

TEST_F(SoundFileTest, UnwritableFolderIsAClearError) {
  std::string error;
  // The folder in between is never made, so creation must fail at once, with a null sink and an
  // error that names the whole path.
  const std::string path = (dir / "missing" / "out.wav").string();
  EXPECT_EQ(SoundFileSink::create(path, {}, error), nullptr);
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
} // namespace melodi::test
