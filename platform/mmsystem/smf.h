// platform/mmsystem/smf: what the sequencer checks in a file before it plays it, and the one
// track it makes of the file's tracks for FluidSynth's player.
//
// Offers, in namespace melodi::mmsystem:
//   SmfScan                    the outcome of a scan: valid, and whether it is dual-authored
//   scan_smf(bytes)            checks that bytes hold a Standard MIDI File: the header chunk
//                              (format 0 to 2, at least one track, a division), as many track
//                              chunks as it announces, each within the file and made of whole
//                              events; and finds the dual-authoring marker, a Sequencer-Specific
//                              meta event (FF 7F) whose data are 00 00 41, in any track
//   merge_tracks(bytes)        the file that bytes hold as one track, format 0: the events of
//                              every track at their ticks, in the order of their ticks and those
//                              of one tick in the order of their tracks, each with its own status
//                              byte, then one End of Track where the longest track ended; the
//                              division is kept. Empty when scan_smf finds bytes not valid
//   smf_seconds(bytes)         how long the file that bytes hold plays, in seconds: up to its
//                              last End of Track, at the tempos its Set Tempo events give (120
//                              quarter notes a minute before the first), or by its SMPTE
//                              division; 0 when scan_smf finds bytes not valid
//   smf_notes(bytes)           the notes the sequencer sounds of the file: its Note On events of
//                              a velocity above 0, of channels 1 to 10 only where the file is
//                              dual-authored; 0 when scan_smf finds bytes not valid
// A file so marked carries base-level synthesizer copies of its parts on channels 11 to 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace melodi::mmsystem {

struct SmfScan {
  bool valid = false;
  bool dual_authored = false;
};

SmfScan scan_smf(std::span<const uint8_t> bytes);
std::vector<uint8_t> merge_tracks(std::span<const uint8_t> bytes);
double smf_seconds(std::span<const uint8_t> bytes);
std::size_t smf_notes(std::span<const uint8_t> bytes);

} // namespace melodi::mmsystem
