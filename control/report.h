// control/report: what the control tells the program through its Error and Info properties, the
// check a tune passes before it is played or written, the command words' comparison and Done.
//
// Offers (hctl names a live instance):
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
// The codes and their texts are those the control publishes (control/published.h).
#pragma once

#include <cstdint>

#include "control/published.h"
#include "platform/vbhost/vbapi.h"

int16_t SetErrorMessage(vb::HCTL hctl, uint16_t err);
void SetInfoProps(vb::HCTL hctl);
int16_t ErrTuneString(vb::HCTL hctl);
int16_t CmpHlstrLpsz(vb::HLSTR hlstr, const char* lpsz);
void FireDone(vb::HCTL hctl, int16_t NotifyCode);
