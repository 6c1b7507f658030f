// The SDL2 device sink. libSDL2 is opened with dlopen and its few audio functions looked up
// by name, so that the library is neither linked nor started by commands that play nothing.
// SDL is told to leave the signals alone: the program's own handlers of SIGINT and SIGTERM stay
// in place while SDL probes for a device and while the device is open, whatever the
// environment says.
#include "platform/audio/device.h"

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <SDL.h>

#include "platform/runtime_library.h"

namespace melodi::audio {
namespace {

constexpr double kMaxQueuedSeconds = 0.25;

struct SdlApi {
  decltype(&SDL_SetHintWithPriority) SetHintWithPriority;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_GetError) GetError;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_QueueAudio) QueueAudio;
  decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize;
  decltype(&SDL_ClearQueuedAudio) ClearQueuedAudio;
};

// Loads libSDL2 once per process; null with the loader's reason in error when it cannot be had.
const SdlApi* load_sdl(std::string& error) {
  static SdlApi api;
  static const RuntimeLibrary library("libSDL2-2.0.so.0",
                                      {{"SDL_SetHintWithPriority", api.SetHintWithPriority},
                                       {"SDL_InitSubSystem", api.InitSubSystem},
                                       {"SDL_QuitSubSystem", api.QuitSubSystem},
                                       {"SDL_GetError", api.GetError},
                                       {"SDL_OpenAudioDevice", api.OpenAudioDevice},
                                       {"SDL_CloseAudioDevice", api.CloseAudioDevice},
                                       {"SDL_PauseAudioDevice", api.PauseAudioDevice},
                                       {"SDL_QueueAudio", api.QueueAudio},
                                       {"SDL_GetQueuedAudioSize", api.GetQueuedAudioSize},
                                       {"SDL_ClearQueuedAudio", api.ClearQueuedAudio}});
  if (!library.loaded()) error = library.error();
  return library.loaded() ? &api : nullptr;
}

class SdlSink final : public Sink {
public:
  SdlSink(const SdlApi& api, SDL_AudioDeviceID device, int rate, int channels)
      : api_(api), device_(device), rate_(rate), channels_(channels) {}
  ~SdlSink() override {
    api_.CloseAudioDevice(device_);
    api_.QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlSink(const SdlSink&) = delete;
  SdlSink& operator=(const SdlSink&) = delete;

  int sample_rate() const override { return rate_; }
  int channels() const override { return channels_; }

  bool write(const float* data, size_t n) override {
    const size_t frame_bytes = sizeof(float) * static_cast<size_t>(channels_);
    const auto limit =
        static_cast<Uint32>(kMaxQueuedSeconds * rate_ * static_cast<double>(frame_bytes));
    while (api_.GetQueuedAudioSize(device_) > limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return api_.QueueAudio(device_, data, static_cast<Uint32>(n * frame_bytes)) == 0;
  }

  void discard_pending() override { api_.ClearQueuedAudio(device_); }

private:
  const SdlApi& api_;
  SDL_AudioDeviceID device_;
  int rate_;
  int channels_;
};

// Standard error sent to /dev/null for the object's lifetime: the sound libraries under SDL
// print their own complaints while SDL probes for a device, and SDL's message says enough.
class QuietStderr {
public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

private:
  int saved_;
};

// The SDL sink, or null with the reason in error.
std::unique_ptr<Sink> open_sdl(int rate, int channels, std::string& error) {
  const QuietStderr quiet;
  const SdlApi* api = load_sdl(error);
  if (api == nullptr) return nullptr;
  api->SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  if (api->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = api->GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = api->OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    error = api->GetError();
    api->QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  api->PauseAudioDevice(device, 0);
  return std::make_unique<SdlSink>(*api, device, rate, channels);
}

} // namespace

std::unique_ptr<Sink> open_device(int rate, int channels, std::string& notice) {
  std::string error;
  notice.clear();
  if (auto sink = open_sdl(rate, channels, error)) return sink;
  notice = "no audio device (" + error + "); playing in real time into nothing";
  return std::make_unique<NullSink>(rate, channels);
}

} // namespace melodi::audio
