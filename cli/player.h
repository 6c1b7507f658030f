// cli/player: "melodi play" and "melodi render" once their options are parsed. The audio
// libraries and the synthesizer are loaded only when a tune plays, so the commands that play
// nothing do not load them.
//
// Offers, in namespace melodi::cli:
//   Device                  the device the control plays on; kDefault keeps the control's choice
//   PlayRequest             what to play and where, as the command line gave it
//   named_soundfont(option) the SoundFont the user named: the option's, else $MELODI_SOUNDFONT;
//                           "" when neither names one
//   soundfont_file(option)  the SoundFont a command uses: the one named, else the system's GM
//                           SoundFont where it can be read, else TimGM6mb
//   page_soundfont(option)  the SoundFont the playground page plays with: the one named, else
//                           TimGM6mb where it can be read, else the system's GM SoundFont. The
//                           page holds a SoundFont twice (as fetched and in its synthesizer),
//                           so the 6 MB one is its default rather than a system one of 148 MB
//   refuse_named_soundfont(option, failure)
//                           true when the SoundFont the user named cannot be read, failure
//                           then saying which, why and the way out (its tune left as it was)
//   Player                  the plays of one run: what they share is set up at the first play
//                           (the signals caught, the private folder, the SoundFont, the device,
//                           the speaker and the sequencer, which keeps its SoundFont loaded) and
//                           kept for the rest of the run; each play has its own output
//   Player::play(request)   plays the request and returns the exit status (0; 1 when the
//                           control's Error is not 0, an output failed or the device asked for
//                           cannot play; 2 when the sound file's format cannot be told; 128 +
//                           the signal after SIGINT or SIGTERM). SIGTSTP pauses the play, which
//                           goes on where it stopped once the program is continued. Every play
//                           of a run gives the same device, SoundFont, pacing, rate, gain and
//                           kind of output (a file or the audio device)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/problems.h"
#include "cli/report.h"
#include "cli/tune_source.h"

namespace melodi::cli {

enum class Device { kDefault, kSpeaker, kSequencer };

struct PlayRequest {
  TuneSource tune;
  std::vector<TrackProblems> tracks; // the tune's problems, for the --json outcome
  Device device = Device::kDefault;
  bool fast = false;       // as fast as the CPU allows, else in real time
  bool wait = false;       // the control's Wait: the play returns once the tune has played
  bool progress = false;   // a progress line on the terminal while the tune plays
  Json json = Json::kNone; // the outcome as JSON on standard output, one object a line
  bool quiet = false;      // no warnings
  bool verbose = false;    // the outcome on standard error, also on success
  std::string out_path;    // the sound file; "-" standard output; empty: the audio device
  std::string format;      // "wav", "flac" or "ogg"; empty: from out_path's extension
  int rate = 48000;        // samples a second
  float gain = 1;          // a factor on every sample played
  std::string trace_path;  // empty: no trace of the sound-driver calls
  std::string soundfont;   // empty: $MELODI_SOUNDFONT, else the system's GM SoundFont, else
                           // TimGM6mb
};

std::string named_soundfont(const std::string& option);
std::string soundfont_file(const std::string& option);
std::string page_soundfont(const std::string& option);
bool refuse_named_soundfont(const std::string& option, Failure& failure);

class Player {
public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int play(const PlayRequest& request);

private:
  struct Run;
  Failure set_up(const PlayRequest& request);

  bool set_up_ = false;
  Failure setup_failure_; // why no play of the run can be made; what is empty when they can
  std::unique_ptr<Run> run_;
};

} // namespace melodi::cli
