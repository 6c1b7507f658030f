// control/playback: starting, stopping and watching one instance's tune on its device.
//
// Offers (hctl names a live instance; results are signed 16-bit):
//   PlayTune(hctl)    starts the tune on the device of nDeviceType, or with Wait plays it
//                     through; 0, 20002 when the speaker is held (by another process, or by
//                     another instance of this library whose tune still plays), or the
//                     sequencer's error number (low 16 bits) when it refused the open or play
//   StopTune(hctl)    silences and releases the device; harmless when nothing plays, and
//                     leaves alone a speaker that another instance's playing tune holds; 0, or
//                     on the sequencer the close's result
//   TuneIsDone(hctl)  nonzero once the tune has ended, 0 while it plays
// On the speaker only the first track plays; the driver stays open after a play until the next
// play or StopTune. On the sequencer every track plays from a temporary "MLD" file: a play
// without Wait keeps the device (nDeviceID) and the file (szMciFileName) until StopTune; a play
// with Wait, and any failed play, releases both before it returns. nDeviceID is 0 whenever the
// instance holds no device, so StopTune then sends nothing.
#pragma once

#include <cstdint>

#include "platform/vbhost/vbapi.h"

int16_t PlayTune(vb::HCTL hctl);
int16_t StopTune(vb::HCTL hctl);
int16_t TuneIsDone(vb::HCTL hctl);
