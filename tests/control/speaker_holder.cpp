// A second host program for the tests: loads the control, plays a long tune on the speaker
// without waiting, writes "playing" (or "error N") and a newline on standard output, and then
// keeps the speaker until it is killed.
//
// Usage: speaker_holder LIBRARY LOCK_FILE
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/audio/sink.h"
#include "platform/sound/speaker.h"
#include "platform/vbhost/host.h"

namespace {

using melodi::vbhost::Status;

int play(melodi::vbhost::Host& host, const char* library) {
  vb::HCTL hctl = nullptr;
  if (host.load(library) != Status::ok || host.create("MELODI$", &hctl) != Status::ok) return -1;
  const std::string tune = "T40 L1 c d e f g a b";
  if (host.set(hctl, "DeviceType", std::string("Speaker")) != Status::ok ||
      host.set(hctl, "Text", tune) != Status::ok ||
      host.set(hctl, "Command", std::string("Play")) != Status::ok)
    return -1;
  melodi::vbhost::Value error;
  if (host.get(hctl, "Error", &error) != Status::ok) return -1;
  return std::get<int32_t>(error);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: speaker_holder LIBRARY LOCK_FILE\n");
    return 2;
  }
  melodi::audio::NullSink sink(8000);
  melodi::sound::Speaker speaker({&sink, melodi::audio::Pacing::kRealTime, argv[2]});
  melodi::sound::Installation installation(speaker);
  melodi::vbhost::Host host;
  const int error = play(host, argv[1]);
  if (error != 0) {
    std::printf("error %d\n", error);
    return 1;
  }
  std::printf("playing\n");
  std::fflush(stdout);
  while (true)
    pause();
}
