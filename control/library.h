// control/library: the values the whole library shares, one copy per loaded library.
//
// Offers:
//   hmodDLL          the library's module handle, kept by the load entry; handed wherever the
//                    host or the window system asks for the module (model, class, popup, dialog)
//   fDevTimeInited   nonzero once the About popup's window class is registered
//   fDlgInUse        nonzero while an About popup window exists
//   szSequencer      "Sequencer", the name of the MIDI sequencer device
//   szSpeaker        "Speaker", the name of the PC speaker device
#pragma once

#include <cstdint>

#include "platform/user/window.h"

extern win::HINSTANCE hmodDLL;
extern int16_t fDevTimeInited;
extern int16_t fDlgInUse;
extern const char szSequencer[];
extern const char szSpeaker[];
