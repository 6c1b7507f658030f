// control/melodi: the control as the host sees it: its instance record, model, properties and
// event.
//
// Offers:
//   tagMelodi$             the instance record, one per control on a form; the host allocates
//                          it zero-filled (cbCtlExtra bytes) and hands it out by VBDerefControl
//   kMelodiNameSize        144, the size of a file-name buffer (szMciFileName, FileName's copy)
//   IPROP_MELODI_*         the property indices, positions in Melodi$_Properties
//   Property_Melodi$Text ... Property_Melodi$Wait   the property records
//   Melodi$_Properties     the property list, ended by a null pointer
//   Paramtypes_Done        the parameter types of Done: one 16-bit integer
//   Event_Done             the event record; Melodi$_Events its list, ended by a null pointer
//   IEVENT_MELODI_DONE     Done's event index, 0
//   tagDONEPARAMS          the parameter block of Done: NotifyCode's address, then Index's
//   modelMelodi$           the model record registered by VBINITCC
//   Melodi$CtlProc(...)    the control procedure (control/ctlproc.cpp), exported
//   LibMain, VBINITCC, WEP the library's load, registration and exit entries, exported
//
// Hungarian prefixes of the names here and in the rest of control/:
//   h      a handle          hlstr  host counted string (HLSTR)    hsz  host C string (HSZ)
//   hgbl   global memory block       hctl  control instance        hmod module
//   n      16-bit integer    l      32-bit integer                 b    16-bit Boolean
//   f      flag              us     16-bit unsigned                fl   32-bit flags
//   sz     NUL-terminated character array     lpsz  pointer to a NUL-terminated string
//   np     pointer (near in the original memory model)    npsz  pointer to a C string
//   cb     count of bytes    id     identifier                     lp   pointer
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "control/published.h"
#include "platform/kernel/memory.h"
#include "platform/vbhost/vbapi.h"
#include "tune/tune.h"

inline constexpr std::size_t kMelodiNameSize = 144;
static_assert(kMelodiNameSize == kFileNameMax + 1, "FileName is copied into a name buffer");

struct tagMelodi$ {
  vb::HLSTR hlstrAbout;                // what the properties window shows for (About)
  vb::HLSTR hlstrCommand;              // the value last assigned to Command
  vb::HSZ hszText;                     // the tune in the notation
  vb::HLSTR hlstrDeviceType;           // "Sequencer" or "Speaker", as the program wrote it
  int16_t nDeviceType;                 // device in use: 1 the sequencer, 0 the speaker
  uint16_t nDeviceID;                  // MCI device of the sequencer play
  char szMciFileName[kMelodiNameSize]; // temporary MIDI file of a sequencer play, or empty
  int16_t nError;                      // Error
  vb::HLSTR hlstrErrorMessage;         // ErrorMessage
  vb::HLSTR hlstrFileName;             // FileName: where MakeMidiFile writes
  int32_t lMode;                       // 525 idle, 526 playing without Wait
  int16_t nInfoCode;                   // InfoCode
  vb::HLSTR hlstrInfoMessage;          // InfoMessage
  int16_t nInfoOffset;                 // InfoOffset: 0-based character offset in its track
  Boolean bWait;                       // Wait: nonzero plays synchronously
  win::HGLOBAL hgblTune;               // the instance's Tune record, movable, locked per use
};

static_assert(std::is_standard_layout_v<tagMelodi$>);
static_assert(offsetof(tagMelodi$, hgblTune) <= 0xFF, "offsetData holds 8 bits");

inline constexpr uint8_t IPROP_MELODI_TEXT = 7;
inline constexpr uint8_t IPROP_MELODI_ABOUT = 8;
inline constexpr uint8_t IPROP_MELODI_COMMAND = 9;
inline constexpr uint8_t IPROP_MELODI_DEVICETYPE = 10;
inline constexpr uint8_t IPROP_MELODI_ERROR = 11;
inline constexpr uint8_t IPROP_MELODI_ERRORMESSAGE = 12;
inline constexpr uint8_t IPROP_MELODI_FILENAME = 13;
inline constexpr uint8_t IPROP_MELODI_MODE = 14;
inline constexpr uint8_t IPROP_MELODI_INFOCODE = 15;
inline constexpr uint8_t IPROP_MELODI_INFOMESSAGE = 16;
inline constexpr uint8_t IPROP_MELODI_INFOOFFSET = 17;
inline constexpr uint8_t IPROP_MELODI_WAIT = 18;

inline constexpr uint16_t IEVENT_MELODI_DONE = 0;

extern const vb::PROPINFO Property_Melodi$Text;
extern const vb::PROPINFO Property_Melodi$About;
extern const vb::PROPINFO Property_Melodi$Command;
extern const vb::PROPINFO Property_Melodi$DeviceType;
extern const vb::PROPINFO Property_Melodi$Error;
extern const vb::PROPINFO Property_Melodi$ErrorMessage;
extern const vb::PROPINFO Property_Melodi$FileName;
extern const vb::PROPINFO Property_Melodi$Mode;
extern const vb::PROPINFO Property_Melodi$InfoCode;
extern const vb::PROPINFO Property_Melodi$InfoMessage;
extern const vb::PROPINFO Property_Melodi$InfoOffset;
extern const vb::PROPINFO Property_Melodi$Wait;
extern const vb::PPROPINFO Melodi$_Properties[];

extern const int16_t Paramtypes_Done[];
extern const vb::EVENTINFO Event_Done;
extern const vb::PEVENTINFO Melodi$_Events[];

struct tagDONEPARAMS {
  int16_t* NotifyCode; // 1 the tune has ended, 2 a Stop command ended it
  void* Index;         // reserved for the host
};

extern const vb::MODEL modelMelodi$;

extern "C" {
__attribute__((visibility("default"))) win::LRESULT
Melodi$CtlProc(vb::HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
__attribute__((visibility("default"))) int16_t
LibMain(win::HINSTANCE hModule, uint16_t wDataSeg, uint16_t cbHeapSize, const char* lpszCmdLine);
__attribute__((visibility("default"))) win::BOOL VBINITCC(uint16_t usVersion, win::BOOL fRuntime);
__attribute__((visibility("default"))) int16_t WEP(int16_t bSystemExit);
}
