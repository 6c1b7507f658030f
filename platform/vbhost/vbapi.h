// platform/vbhost/vbapi.h: the custom-control host interface, as a control sees it.
//
// Offers, in namespace vb (the names, values and argument order the system uses):
//   HCTL, HSZ, HLSTR             opaque handles owned by the host: a control instance, a
//                                NUL-terminated string, a counted string (no terminator);
//                                nullptr is no instance / no string
//   VB_VERSION                   interface version 3.00 (0x0300)
//   PCTLPROC                     a control procedure: (hctl, hwnd, msg, wParam, lParam) -> result
//   LIBMAINPROC, VBINITCCPROC, WEPPROC   the library's exports, with C linkage, as the host calls
//                                them: LibMain(hModule, data segment, heap size, command line)
//                                once at load, nonzero to go on; VBINITCC(usVersion, fRuntime)
//                                once per load, nonzero on success; WEP(exit type) at unload
//   MODEL, PROPINFO, EVENTINFO   the records through which a control describes itself
//   PPROPINFO, PEVENTINFO        pointers to them, as the property and event lists hold them
//   DT_*                         data types, in the low byte of PROPINFO::fl
//   PF_*                         property flags, above the data type in PROPINFO::fl
//   MODEL_fInvisAtRun            model flag: the control is invisible while the program runs
//   ET_I2                        event parameter type: 16-bit integer
//   PPROPINFO_STD_*              the reserved list entries for the host's standard properties
//                                (the complement of the property's number, never dereferenced)
//   VBM_*                        messages the host sends to a control procedure
//   MODE_DESIGN, MODE_RUN, MODE_BREAK   what VBGetMode answers
//   ERR_NONE, ERR_OUTOFMEMORY    error numbers a control hands back to the host (0, 7)
//   VBRegisterModel(hmodule, model)      registers model (not null, kept by the host while the
//                                        library is loaded); nonzero when registered
//   VBDerefControl(hctl)                 the instance record (cbCtlExtra bytes), valid until the
//                                        next host call; nullptr for an unknown instance
//   VBDefControlProc(hctl, hwnd, msg, wParam, lParam)   the host's default handling
//   VBFireEvent(hctl, idEvent, lpparams) runs the program's handlers for event idEvent with the
//                                        parameter block: one pointer per parameter, in order;
//                                        0 when the event exists
//   VBCreateHsz(hctl, lpsz)              new string with a copy of lpsz (null: empty); hctl is
//                                        the instance whose data holds it (may be null);
//                                        nullptr when out of memory
//   VBDestroyHsz(hsz)                    releases it; nullptr and unknown handles are ignored
//   VBDerefHsz(hsz)                      its text, valid until the next host call; nullptr for none
//   VBLockHsz(hsz), VBUnlockHsz(hsz)     the text stays valid until unlocked; locks count
//   VBGetMode()                          MODE_DESIGN at design time, else MODE_RUN or MODE_BREAK
//   VBCreateHlstr(pb, cbLen)             new string of cbLen bytes copied from pb, or left for
//                                        the caller to fill when pb is null; nullptr when out
//                                        of memory
//   VBDestroyHlstr(hlstr)                releases it; nullptr and unknown handles are ignored
//   VBDerefHlstr(hlstr)                  its bytes, valid until it is destroyed; nullptr for none
//   VBDerefHlstrLen(hlstr, pcbLen)       its bytes, and their count in *pcbLen (pcbLen may be
//                                        null); nullptr and a count of 0 for no string
//   VBGetHlstr(hlstr, pb, cbLen)         copies at most cbLen - 1 bytes into pb and ends them
//                                        with a NUL; returns the count copied (cbLen 0: nothing)
//   VBDialogBoxParam(hinst, template, dlgproc, lParam)   runs the modal dialog of module hinst
//                                        (platform/user/dialog.h); its result
// The functions forward to the installed host (platform/vbhost/vbhost.h).
#pragma once

#include <cstdint>

#include "platform/user/dialog.h"
#include "platform/user/window.h"

namespace vb {

struct ControlData; // an instance, known only to the host that made it
struct HszData;     // a NUL-terminated string, known only to the host that made it
struct HlstrData;   // a counted string, known only to the host that made it
using HCTL = ControlData*;
using HSZ = HszData*;
using HLSTR = HlstrData*;

inline constexpr uint16_t VB_VERSION = 0x0300;

using PCTLPROC = win::LRESULT (*)(HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                                  win::LPARAM lp);

using LIBMAINPROC = int16_t (*)(win::HINSTANCE hModule, uint16_t wDataSeg, uint16_t cbHeapSize,
                                const char* lpszCmdLine);
using VBINITCCPROC = win::BOOL (*)(uint16_t usVersion, win::BOOL fRuntime);
using WEPPROC = int16_t (*)(int16_t nExitType);

struct PROPINFO {
  const char* npszName;
  uint32_t fl;        // data type (DT_*) in the low byte, PF_* flags above it
  uint8_t offsetData; // byte offset of the property's field in the instance record
  uint8_t infoData;
  int32_t dataDefault;
  const char* npszEnumList;
  uint8_t enumMax;
};
using tagPROPINFO = PROPINFO;
using PPROPINFO = const PROPINFO*;

struct EVENTINFO {
  const char* npszName;
  int16_t cParms;
  int16_t cwParms;            // words of parameters
  const int16_t* npParmTypes; // cParms type codes (ET_*)
  const char* npszParmProf;   // the parameters as the program declares them
  uint32_t fl;
};
using tagEVENTINFO = EVENTINFO;
using PEVENTINFO = const EVENTINFO*;

struct MODEL {
  uint16_t usVersion;
  uint32_t fl; // MODEL_* flags
  PCTLPROC pctlproc;
  uint16_t fsClassStyle;
  uint32_t flWndStyle;
  uint16_t cbCtlExtra; // bytes of the instance record
  uint16_t idBmpPalette;
  const char* npszDefCtlName;
  const char* npszClassName;
  const char* npszParentClassName; // may be null
  const PPROPINFO* npproplist;     // ended by a null pointer; an index is a position
  const PEVENTINFO* npeventlist;   // ended by a null pointer; an index is a position
  uint8_t nDefProp;
  uint8_t nDefEvent;
  uint8_t nValueProp;
  uint16_t usCtlVersion;
};

inline constexpr uint32_t DT_HSZ = 1;
inline constexpr uint32_t DT_SHORT = 2;
inline constexpr uint32_t DT_LONG = 3;
inline constexpr uint32_t DT_BOOL = 4;
inline constexpr uint32_t DT_HLSTR = 13;
inline constexpr uint32_t DT_MASK = 0xFF;

inline constexpr uint32_t PF_fSetData = 0x00000200;
inline constexpr uint32_t PF_fSetMsg = 0x00000400;
inline constexpr uint32_t PF_fNoShow = 0x00000800;
inline constexpr uint32_t PF_fNoRuntimeW = 0x00001000;
inline constexpr uint32_t PF_fGetData = 0x00002000;
inline constexpr uint32_t PF_fGetMsg = 0x00004000;
inline constexpr uint32_t PF_fSaveData = 0x00010000;
inline constexpr uint32_t PF_fSaveMsg = 0x00020000;
inline constexpr uint32_t PF_fNoRuntimeR = 0x02000000;

inline constexpr uint32_t MODEL_fInvisAtRun = 0x00000080;

inline constexpr int16_t ET_I2 = 1;

// The standard property numbers the host knows; a list entry ~n stands for number n.
inline constexpr uintptr_t STDPROP_CTLNAME = 0;
inline constexpr uintptr_t STDPROP_INDEX = 1;
inline constexpr uintptr_t STDPROP_HWND = 2;
inline constexpr uintptr_t STDPROP_PARENT = 20;
inline constexpr uintptr_t STDPROP_TAG = 25;
inline constexpr uintptr_t STDPROP_LEFTNORUN = 36;
inline constexpr uintptr_t STDPROP_TOPNORUN = 37;
inline constexpr uintptr_t STDPROP_LAST = 0xFF; // entries from ~STDPROP_LAST up are standard

inline const PPROPINFO PPROPINFO_STD_CTLNAME = reinterpret_cast<PPROPINFO>(~STDPROP_CTLNAME);
inline const PPROPINFO PPROPINFO_STD_INDEX = reinterpret_cast<PPROPINFO>(~STDPROP_INDEX);
inline const PPROPINFO PPROPINFO_STD_HWND = reinterpret_cast<PPROPINFO>(~STDPROP_HWND);
inline const PPROPINFO PPROPINFO_STD_PARENT = reinterpret_cast<PPROPINFO>(~STDPROP_PARENT);
inline const PPROPINFO PPROPINFO_STD_TAG = reinterpret_cast<PPROPINFO>(~STDPROP_TAG);
inline const PPROPINFO PPROPINFO_STD_LEFTNORUN = reinterpret_cast<PPROPINFO>(~STDPROP_LEFTNORUN);
inline const PPROPINFO PPROPINFO_STD_TOPNORUN = reinterpret_cast<PPROPINFO>(~STDPROP_TOPNORUN);

// Messages to a control procedure, numbered apart from the window messages (below WM_USER)
// and from the private ones a control's windows use (WM_USER up to 0x0FFF).
inline constexpr win::UINT VBM_GETPROPERTY = 0x1003;   // wp index, lp where to write the value
inline constexpr win::UINT VBM_SETPROPERTY = 0x1005;   // wp index, lp the value or handle
inline constexpr win::UINT VBM_INITPROPPOPUP = 0x1009; // wp index; answers a popup window or 0
inline constexpr win::UINT VBM_HELP = 0x1022;          // wp: low byte VBHELP_*, high byte an index

inline constexpr uint8_t VBHELP_PROP = 1;
inline constexpr uint8_t VBHELP_EVT = 2;
inline constexpr uint8_t VBHELP_CTL = 3;

inline constexpr int16_t MODE_DESIGN = 1;
inline constexpr int16_t MODE_RUN = 2;
inline constexpr int16_t MODE_BREAK = 3;

inline constexpr win::LRESULT ERR_NONE = 0;
inline constexpr win::LRESULT ERR_OUTOFMEMORY = 7;

win::BOOL VBRegisterModel(win::HINSTANCE hmodule, const MODEL* lpmodel);
void* VBDerefControl(HCTL hctl);
win::LRESULT VBDefControlProc(HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                              win::LPARAM lp);
int16_t VBFireEvent(HCTL hctl, uint16_t idEvent, void* lpparams);

HSZ VBCreateHsz(HCTL hctl, const char* lpsz);
void VBDestroyHsz(HSZ hsz);
char* VBDerefHsz(HSZ hsz);
char* VBLockHsz(HSZ hsz);
void VBUnlockHsz(HSZ hsz);

int16_t VBGetMode();

HLSTR VBCreateHlstr(const void* pb, uint16_t cbLen);
void VBDestroyHlstr(HLSTR hlstr);
char* VBDerefHlstr(HLSTR hlstr);
char* VBDerefHlstrLen(HLSTR hlstr, uint16_t* pcbLen);
uint16_t VBGetHlstr(HLSTR hlstr, void* pb, uint16_t cbLen);

int16_t VBDialogBoxParam(win::HINSTANCE hinst, const char* lpszTemplateName, win::DLGPROC lpDlgProc,
                         win::LPARAM lParamInit);

} // namespace vb
