// The audio device through SDL, on SDL's dummy driver so that no device of the machine is used.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/audio/device.h"

namespace melodi::test {
namespace {

void on_signal(int) {}

using Handler = void (*)(int);

Handler handler_of(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

void set_handler(int signal, Handler handler) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// SDL would catch SIGINT and SIGTERM where the program has not (and take the program's stop
// signals from it for as long as it runs), even when the environment tells it to.
TEST(Device, LeavesTheSignalHandlersAsTheyAre) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_NO_SIGNAL_HANDLERS", "0", 1);
  for (Handler handler : {SIG_DFL, &on_signal}) {
    for (int signal : {SIGINT, SIGTERM})
      set_handler(signal, handler);
    std::string notice;
    auto sink = audio::open_device(48000, 1, notice);
    ASSERT_EQ(notice, "");
    EXPECT_EQ(handler_of(SIGINT), handler);
    EXPECT_EQ(handler_of(SIGTERM), handler);
    sink.reset();
    EXPECT_EQ(handler_of(SIGINT), handler);
    EXPECT_EQ(handler_of(SIGTERM), handler);
  }
  for (int signal : {SIGINT, SIGTERM})
    set_handler(signal, SIG_DFL);
}

// The device plays at the rate and in the channels asked for; a stereo frame is two samples.
TEST(Device, TakesTheRateAndChannelsAskedFor) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    std::string notice;
    auto sink = audio::open_device(22050, channels, notice);
    ASSERT_EQ(notice, "");
    EXPECT_EQ(sink->sample_rate(), 22050);
    EXPECT_EQ(sink->channels(), channels);
    const std::vector<float> frames(512 * static_cast<size_t>(channels), 0.25f);
    EXPECT_TRUE(sink->write(frames.data(), 512));
  }
}

} // namespace
} // namespace melodi::test
