// Instances of MELODI$.VBX in a test host on the real speaker driver, which renders on its own
// thread as fast as the CPU allows.
//
// Offers, in namespace melodi::test:
//   CountingSink          a sink that keeps only the number of frames written to it
//   SpeakerHostTest       fixture: a folder of this process's own (dir) holding the MIDI files
//                         (midi_dir), the temporary folder that TMPDIR names while the test runs
//                         (temp_dir) and the speaker's lock file (lock_path); the Speaker on a
//                         CountingSink (sink), installed; a TestHost of the control (host,
//                         reset() ends it early)
//     speaker_instance()  a new instance with DeviceType "Speaker"; nullptr on failure
//     entries(folder)     how many files a folder holds
// The folder goes when the test ends; the previous TMPDIR is put back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/sink.h"
#include "platform/sound/speaker.h"
#include "tests/fakes/test_host.h"
#include "tests/tools/scratch.h"

namespace melodi::test {

class CountingSink final : public audio::Sink {
public:
  static constexpr int kRate = 8000;
  int sample_rate() const override { return kRate; }
  bool write(const float*, size_t n) override {
    frames_ += n;
    return true;
  }
  size_t frames() const { return frames_; }

private:
  std::atomic<size_t> frames_{0};
};

class SpeakerHostTest : public ::testing::Test {
protected:
  SpeakerHostTest() { host = std::make_unique<TestHost>(MELODI_VBX); }
  ~SpeakerHostTest() override { host.reset(); }

  void SetUp() override { ASSERT_TRUE(host->loaded()) << vbhost::describe(host->load_status()); }

  vb::HCTL speaker_instance() {
    vb::HCTL hctl = host->create("MELODI$");
    if (hctl == nullptr) return nullptr;
    EXPECT_EQ(host->set(hctl, "DeviceType", "Speaker"), vbhost::Status::ok);
    return hctl;
  }

  static long entries(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
  }

  ScratchFolder scratch{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  const std::filesystem::path dir = scratch.path();
  const std::filesystem::path midi_dir = made(dir / "midi");
  const std::filesystem::path temp_dir = made(dir / "tmp");
  ScopedVariable tmpdir{"TMPDIR", temp_dir.string()};
  const std::string lock_path = (dir / "speaker.lock").string();
  CountingSink sink;
  sound::Speaker speaker{{&sink, audio::Pacing::kFast, lock_path}};
  sound::Installation installation{speaker};
  std::unique_ptr<TestHost> host;

private:
  static std::filesystem::path made(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return folder;
  }
};

} // namespace melodi::test
