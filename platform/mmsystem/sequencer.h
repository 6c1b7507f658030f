// platform/mmsystem/sequencer: the "Sequencer" device on FluidSynth, the backend that the host
// program installs.
//
// Offers, in namespace melodi::mmsystem:
//   Sequencer(options)   one sequencer device with the host's choices; nothing is loaded yet
//   send_command         MCI_OPEN (MCI_OPEN_TYPE "Sequencer", any case, and MCI_OPEN_ELEMENT,
//                        a Standard MIDI File of at most 16 MiB; one device at a time, each
//                        open gives a new device ID), MCI_PLAY (from the beginning; with
//                        MCI_WAIT returns once the sequence has played), MCI_STATUS
//                        (MCI_STATUS_ITEM MCI_STATUS_MODE: MCI_MODE_PLAY or MCI_MODE_STOP),
//                        MCI_STOP (silences at once), MCI_CLOSE (releases the synthesizer);
//                        0 or one of the error numbers of mmsystem.h
//   midi_out_devices     1 when the SoundFont file exists and begins as a SoundFont does (its
//                        RIFF header is read, nothing is loaded), else 0
//   error_reason         for kErrNoSynthesizer, the loader's reason why libfluidsynth would not
//                        load
//   sequence_seconds()   the length of the open device's sequence, in seconds (to its last
//                        event, at its tempos); 0 while no device is open
//   soundfont_problem(path)  why path is not a SoundFont that can be read ("PATH: reason"),
//                        from its RIFF header; empty when it is one
//   sequencer_problem(soundfont)  why a sequencer with that SoundFont cannot play, loading
//                        libfluidsynth to know: "the SoundFont PATH: reason", or the loader's
//                        reason; empty when it can play
// libfluidsynth is loaded at the first open, and so is the SoundFont, which later opens play
// again while its path and file stay the same (its size and modification time; a changed file
// is loaded anew), each on a synthesizer that no play has used. Every open still checks the
// SoundFont's header as midi_out_devices does, so a file that is no longer a SoundFont is refused.
// The file's tracks are merged into one before FluidSynth's player gets it, as that player takes at
// most 128 tracks and plays nothing of a file of more. A file that carries the dual-authoring
// marker plays on channels 1 to 10 only, so that its base-level copies on channels 11 to 16 do not
// sound its notes twice.
#pragma once

#include <memory>
#include <string>

#include "platform/mmsystem/mmsystem.h"

namespace melodi::mmsystem {

class Performance;
class Synthesizer;
struct FluidApi;

class Sequencer final : public Backend {
public:
  explicit Sequencer(SequencerOptions options);
  ~Sequencer() override;
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  win::MCIERROR send_command(win::MCIDEVICEID device, uint16_t command, uint32_t flags,
                             void* parms) override;
  uint16_t midi_out_devices() override;
  std::string error_reason(uint16_t error) override;
  double sequence_seconds() const { return sequence_seconds_; }

private:
  win::MCIERROR open(uint32_t flags, win::MCI_OPEN_PARMS* parms);
  win::MCIERROR status(uint32_t flags, win::MCI_STATUS_PARMS* parms);
  win::MCIERROR close();
  uint16_t keep_synthesizer(const FluidApi& api);

  SequencerOptions options_;
  win::MCIDEVICEID device_ = 0; // the open device, 0 when none is open
  win::MCIDEVICEID last_device_ = 0;
  std::unique_ptr<Synthesizer> synthesizer_; // the SoundFont, kept from one open to the next
  std::unique_ptr<Performance> performance_; // the open device's
  std::string synthesizer_error_;            // why libfluidsynth would not load, once tried
  double sequence_seconds_ = 0;              // the open device's
};

std::string soundfont_problem(const std::string& path);
std::string sequencer_problem(const std::string& soundfont);

} // namespace melodi::mmsystem
