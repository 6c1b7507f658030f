// cli/player: "melodi play" and "melodi render" once their options are parsed. The audio
// libraries and the synthesizer are loaded only when a tune plays, so the commands that play
// nothing do not load them.
//
// Offers, in namespace melodi::cli:
//   Device                  the device the control plays on; kDefault keeps the control's choice
//   PlayRequest             what to play and where, as the command line gave it
//   play(request)           plays the request and returns the exit status (0, 1 when the
//                           control's Error is not 0 or an output failed, 128 + the signal
//                           after SIGINT, SIGTERM or SIGTSTP, which first suspends the
//                           program once everything is released)
#pragma once

#include <string>
#include <vector>

#include "cli/problems.h"
#include "cli/tune_source.h"

namespace melodi::cli {

enum class Device { kDefault, kSpeaker, kSequencer };

struct PlayRequest {
  TuneSource tune;
  std::vector<TrackProblems> tracks; // the tune's problems, for the --json outcome
  Device device = Device::kDefault;
  bool fast = false;      // as fast as the CPU allows, else in real time
  bool wait = false;      // the control's Wait: the play returns once the tune has played
  bool progress = false;  // a progress line on the terminal while the tune plays
  bool json = false;      // the outcome as JSON on standard output
  bool quiet = false;     // no warnings
  bool verbose = false;   // the outcome on standard error, also on success
  std::string wav_path;   // empty: the audio device
  std::string trace_path; // empty: no trace of the sound-driver calls
  std::string soundfont;  // the sequencer's SoundFont
};

int play(const PlayRequest& request);

} // namespace melodi::cli
