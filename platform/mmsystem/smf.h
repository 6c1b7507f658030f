// platform/mmsystem/smf: what the sequencer checks in a file before it plays it.
//
// Offers, in namespace melodi::mmsystem:
//   SmfScan                    the outcome of a scan: valid, and whether it is dual-authored
//   scan_smf(bytes)            checks that bytes hold a Standard MIDI File: the header chunk
//                              (format 0 to 2, at least one track, a division), as many track
//                              chunks as it announces, each within the file and made of whole
//                              events; and finds the dual-authoring marker, a Sequencer-Specific
//                              meta event (FF 7F) whose data are 00 00 41, in any track
// A file so marked carries base-level synthesizer copies of its parts on channels 11 to 16.
#pragma once

#include <cstdint>
#include <span>

namespace melodi::mmsystem {

struct SmfScan {
  bool valid = false;
  bool dual_authored = false;
};

SmfScan scan_smf(std::span<const uint8_t> bytes);

} // namespace melodi::mmsystem
