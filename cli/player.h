// cli/player: "melodi play" and "melodi render" once their options are parsed. This part of the
// program lives in a module of its own, loaded only when a tune is played, so that the audio
// libraries are not loaded by the commands that play nothing.
//
// Offers, in namespace melodi::cli:
//   Device                  the device the control plays on; kDefault keeps the control's choice
//   PlayRequest             what to play and where, as the command line gave it
//   kPlayerModule           the module's file name, beside the program
//   kPlayEntry, PlayEntry   the module's entry point: plays the request and returns the exit
//                           status (0, 1 when the control's Error is not 0 or an output failed,
//                           128 + the signal after SIGINT or SIGTERM)
#pragma once

#include <string>

#include "cli/tune_source.h"

namespace melodi::cli {

enum class Device { kDefault, kSpeaker, kSequencer };

struct PlayRequest {
  TuneSource tune;
  Device device = Device::kDefault;
  bool fast = false;      // as fast as the CPU allows, else in real time
  bool wait = false;      // the control's Wait: the play returns once the tune has played
  bool progress = false;  // a progress line on the terminal while the tune plays
  bool json = false;      // the outcome as JSON on standard output
  bool quiet = false;     // no warnings
  std::string wav_path;   // empty: the audio device
  std::string trace_path; // empty: no trace of the sound-driver calls
  std::string soundfont;  // the sequencer's SoundFont
};

inline constexpr const char* kPlayerModule = "melodi-player.so";
inline constexpr const char* kPlayEntry = "melodi_play";
using PlayEntry = int (*)(const PlayRequest& request);

} // namespace melodi::cli
