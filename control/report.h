// control/report: what the control tells the program through its Error and Info properties, the
// check a tune passes before it is played or written, the command words' comparison and Done.
//
// Offers (hctl names a live instance):
//   kErrSuccess ... kErrUnknown   the control's error codes: 0, 20000 to 20003, 20199
//   SetErrorMessage(hctl, err)    sets Error to err and ErrorMessage to its text (the table's,
//                                 else the sequencer's for an MCI error number, else
//                                 "Unknown Error"); returns err
//   SetInfoProps(hctl)            sets InfoCode, InfoOffset and InfoMessage from the instance's
//                                 Tune record
//   ErrTuneString(hctl)           decodes each '|'-separated track of Text in turn into the Tune
//                                 record, stopping at the first that holds no note: 0 or 20003
//   CmpHlstrLpsz(hlstr, lpsz)     1 when the host string equals lpsz without regard to the case
//                                 of letters and to blanks at the end of the host string, else
//                                 0; hlstr may be null (no string: 0), lpsz not null
//   FireDone(hctl, NotifyCode)    fires Done with NotifyCode (1 ended, 2 stopped)
// and, in namespace melodi::control:
//   error_text(err)               the error table's text of err; null when err is not in it
//   info_text(code)               the information table's text of code; "Unknown error" for a
//                                 code that is not in it
#pragma once

#include <cstdint>

#include "platform/vbhost/vbapi.h"

inline constexpr int16_t kErrSuccess = 0;
inline constexpr int16_t kErrInvalidCommand = 20000;
inline constexpr int16_t kErrTunePlaying = 20001;
inline constexpr int16_t kErrSpeakerBusy = 20002;
inline constexpr int16_t kErrUnknown = 20199;

int16_t SetErrorMessage(vb::HCTL hctl, uint16_t err);
void SetInfoProps(vb::HCTL hctl);
int16_t ErrTuneString(vb::HCTL hctl);
int16_t CmpHlstrLpsz(vb::HLSTR hlstr, const char* lpsz);
void FireDone(vb::HCTL hctl, int16_t NotifyCode);

namespace melodi::control {

const char* error_text(uint16_t err);
const char* info_text(int16_t code);

} // namespace melodi::control
