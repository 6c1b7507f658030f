// platform/mmsystem/synthesizer: a SoundFont loaded once, which the sequencer keeps from one
// open to the next while it stays the same file, and the synthesizers that play it.
//
// Offers, in namespace melodi::mmsystem:
//   Synthesizer::create(api, soundfont, rate, out)
//                       loads the SoundFont at path soundfont for synthesizers at rate Hz; 0 and
//                       the loaded SoundFont in out, or kErrNoSoundFont / kErrSynthesizer
//   make(out)           a synthesizer with the SoundFont that no play has used: 0 and
//                       FluidSynth's synthesizer in out, or kErrSynthesizer. The first is the
//                       one that loaded the SoundFont, as the load left it (which saves making
//                       one more), each later one new. Each play is on a synthesizer of its
//                       own, so it sounds to the sample as the first play of a new process would
//   release(synth)      gives back a synthesizer that make() made (not null); the one that
//                       loaded the SoundFont is kept, as it owns the SoundFont, and lent no more
//   serves(soundfont, rate)
//                       whether this is the SoundFont a new one would load: the same path, the
//                       same rate, and a file there that is still the one loaded (the same
//                       device, inode, size and modification time)
// The Synthesizer outlives every synthesizer it makes. Only the samples of the instruments a
// file selects are read, when it selects them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/mmsystem/fluid.h"

namespace melodi::mmsystem {

class Synthesizer {
public:
  [[nodiscard]] static uint16_t create(const FluidApi& api, const std::string& soundfont, int rate,
                                       std::unique_ptr<Synthesizer>& out);
  ~Synthesizer();
  Synthesizer(const Synthesizer&) = delete;
  Synthesizer& operator=(const Synthesizer&) = delete;

  [[nodiscard]] uint16_t make(fluid_synth_t*& out);
  void release(fluid_synth_t* synth) const;
  bool serves(const std::string& soundfont, int rate) const;

private:
  Synthesizer(const FluidApi& api, std::string soundfont, int rate)
      : api_(api), soundfont_(std::move(soundfont)), rate_(rate) {}

  const FluidApi& api_;
  std::string soundfont_;
  int rate_;
  struct stat loaded_ {}; // the SoundFont file as it was when loaded
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* holder_ = nullptr; // the synthesizer that loaded the SoundFont, and owns it
  bool holder_lent_ = false;        // make() has given it out
  fluid_sfont_t* sfont_ = nullptr;
};

} // namespace melodi::mmsystem
