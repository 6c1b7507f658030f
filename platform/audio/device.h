// platform/audio/device: the machine's audio device, through SDL2 loaded at first use.
//
// Offers, in namespace melodi::audio:
//   open_device(rate, channels, notice)
//                              a sink on the default audio device at rate Hz with channels
//                              channels, 1 or 2 (SDL2's audio subsystem, loaded with dlopen so
//                              that programs that play nothing never start it); where no device
//                              can be had, a NullSink and a one-line notice in notice saying
//                              why (notice empty otherwise). SDL installs no signal handlers:
//                              the program's stay as they are
// The device plays in real time: its writer must pace itself, and write keeps at most a quarter
// of a second waiting in the device's buffer.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/sink.h"

namespace melodi::audio {

std::unique_ptr<Sink> open_device(int rate, int channels, std::string& notice);

} // namespace melodi::audio
