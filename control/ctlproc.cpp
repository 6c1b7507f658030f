// The control procedure: an instance's creation and destruction, its properties, the three
// commands, the timer that notices the end of a tune, help and the (About) popup.
#include <algorithm>
#include <cstring>

#include "control/about.h"
#include "control/engine.h"
#include "control/instance.h"
#include "control/library.h"
#include "control/melodi.h"
#include "control/midifile.h"
#include "control/playback.h"
#include "control/report.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/user/help.h"
#include "platform/user/timer.h"

namespace melodi::control {
namespace {

constexpr char kAboutText[] = "Click on \"...\" for About Box";
constexpr char kHelpFile[] = "melodi$.hlp";

constexpr int32_t kModeIdle = win::MCI_MODE_STOP;
constexpr int32_t kModePlaying = win::MCI_MODE_PLAY;

constexpr win::UINT kTimerId = 1;
constexpr win::UINT kTimerPeriod = 500; // milliseconds

constexpr int16_t kDoneEnded = 1;
constexpr int16_t kDoneStopped = 2;

struct Message {
  vb::HCTL hctl;
  win::HWND hwnd;
  win::UINT msg;
  win::WPARAM wp;
  win::LPARAM lp;

  win::LRESULT by_default() const { return vb::VBDefControlProc(hctl, hwnd, msg, wp, lp); }
};

bool design_mode() {
  return vb::VBGetMode() == vb::MODE_DESIGN;
}

// The sequencer when a MIDI output device exists, else the speaker.
void choose_default_device(vb::HCTL hctl) {
  const bool bSequencer = win::midiOutGetNumDevs() > 0;
  replace_hlstr(hctl, &tagMelodi$::hlstrDeviceType, bSequencer ? szSequencer : szSpeaker);
  deref(hctl)->nDeviceType = bSequencer ? 1 : 0;
}

// Decodes Text into the Tune record as it stands (no TuneInit) and publishes the result.
void decode_text(vb::HCTL hctl) {
  {
    TuneLock lock(hctl);
    if (lock.get() == nullptr) return;
    const char* lpszText = vb::VBDerefHsz(deref(hctl)->hszText);
    take_text(*lock.get(), lpszText != nullptr ? lpszText : "");
  }
  SetInfoProps(hctl);
}

void replace_text(vb::HCTL hctl, const char* lpszText) {
  vb::HSZ hszOld = deref(hctl)->hszText;
  if (hszOld != nullptr) {
    deref(hctl)->hszText = nullptr;
    vb::VBDestroyHsz(hszOld);
  }
  vb::HSZ hszNew = vb::VBCreateHsz(hctl, lpszText);
  deref(hctl)->hszText = hszNew;
}

// Everything the instance holds but Text, which the host releases.
void release_instance(vb::HCTL hctl) {
  const win::HGLOBAL hgblTune = deref(hctl)->hgblTune;
  deref(hctl)->hgblTune = 0;
  if (hgblTune != 0) win::GlobalFree(hgblTune);
  for (HlstrField field :
       {&tagMelodi$::hlstrAbout, &tagMelodi$::hlstrCommand, &tagMelodi$::hlstrDeviceType,
        &tagMelodi$::hlstrErrorMessage, &tagMelodi$::hlstrFileName, &tagMelodi$::hlstrInfoMessage})
    destroy_hlstr(hctl, field);
}

// An instance whose Tune record cannot be had is refused: the host's creation then fails.
win::LRESULT create_instance(const Message& m) {
  replace_hlstr(m.hctl, &tagMelodi$::hlstrAbout, kAboutText);
  replace_hlstr(m.hctl, &tagMelodi$::hlstrFileName, nullptr, 0);
  choose_default_device(m.hctl);
  deref(m.hctl)->lMode = kModeIdle;
  const win::HGLOBAL hgblTune = win::GlobalAlloc(win::GHND, sizeof(Tune));
  deref(m.hctl)->hgblTune = hgblTune;
  if (hgblTune == 0) {
    release_instance(m.hctl);
    return 0;
  }
  {
    TuneLock lock(m.hctl);
    new_record(*lock.get());
  }
  replace_text(m.hctl, kDefaultText);
  decode_text(m.hctl);
  return m.by_default();
}

// A tune that still plays is stopped without a Done event. The device is released in any
// case: a speaker play with Wait leaves the driver open for the next play, which this instance
// will not make.
win::LRESULT destroy_instance(const Message& m) {
  win::KillTimer(m.hwnd, kTimerId);
  StopTune(m.hctl);
  deref(m.hctl)->lMode = kModeIdle;
  release_instance(m.hctl);
  return m.by_default();
}

void fail_check(vb::HCTL hctl, int16_t nError) {
  SetInfoProps(hctl);
  SetErrorMessage(hctl, static_cast<uint16_t>(nError));
}

void stop_command(const Message& m) {
  win::KillTimer(m.hwnd, kTimerId);
  StopTune(m.hctl);
  if (deref(m.hctl)->lMode == kModePlaying) {
    deref(m.hctl)->lMode = kModeIdle;
    FireDone(m.hctl, kDoneStopped);
  }
  SetErrorMessage(m.hctl, kErrSuccess);
}

// With Wait the tune has played through when PlayTune returns; without it the timer watches.
void play_command(const Message& m) {
  int16_t nResult = ErrTuneString(m.hctl);
  if (nResult != 0) return fail_check(m.hctl, nResult);
  nResult = PlayTune(m.hctl);
  if (nResult == 0) {
    if (deref(m.hctl)->bWait != no) {
      FireDone(m.hctl, kDoneEnded);
    } else {
      deref(m.hctl)->lMode = kModePlaying;
      win::SetTimer(m.hwnd, kTimerId, kTimerPeriod, nullptr);
    }
  }
  SetErrorMessage(m.hctl, static_cast<uint16_t>(nResult));
}

// FileName is copied into a buffer of the platform's name size, so a longer name is cut.
void make_midi_file_command(const Message& m) {
  int16_t nResult = ErrTuneString(m.hctl);
  if (nResult != 0) return fail_check(m.hctl, nResult);
  {
    TuneLock lock(m.hctl);
    vb::HSZ hszText = deref(m.hctl)->hszText;
    const char* lpszText = hszText != nullptr ? vb::VBLockHsz(hszText) : nullptr;
    char szFileName[kMelodiNameSize] = "";
    vb::VBGetHlstr(deref(m.hctl)->hlstrFileName, szFileName, sizeof szFileName);
    nResult = MakeMidiFile(szFileName, lock.get(), lpszText != nullptr ? lpszText : "");
    if (hszText != nullptr) vb::VBUnlockHsz(hszText);
  }
  SetInfoProps(m.hctl);
  SetErrorMessage(m.hctl, static_cast<uint16_t>(nResult));
}

win::LRESULT set_command(const Message& m) {
  vb::HLSTR hlstrCommand = deref(m.hctl)->hlstrCommand;
  if (hlstrCommand == nullptr) return m.by_default();
  if (CmpHlstrLpsz(hlstrCommand, "Stop")) {
    stop_command(m);
  } else if (deref(m.hctl)->lMode != kModeIdle) {
    SetErrorMessage(m.hctl, kErrTunePlaying);
  } else if (CmpHlstrLpsz(hlstrCommand, "Play")) {
    play_command(m);
  } else if (CmpHlstrLpsz(hlstrCommand, "MakeMidiFile")) {
    make_midi_file_command(m);
  } else {
    SetErrorMessage(m.hctl, kErrInvalidCommand);
  }
  return 0;
}

// A matched name stays as the program wrote it; anything else becomes a canonical name.
win::LRESULT set_device_type(const Message& m) {
  if (deref(m.hctl)->lMode != kModeIdle) {
    const bool bSequencer = deref(m.hctl)->nDeviceType == 1;
    replace_hlstr(m.hctl, &tagMelodi$::hlstrDeviceType, bSequencer ? szSequencer : szSpeaker);
    return 0;
  }
  vb::HLSTR hlstrDevice = deref(m.hctl)->hlstrDeviceType;
  if (hlstrDevice == nullptr) return m.by_default();
  if (CmpHlstrLpsz(hlstrDevice, szSequencer) && win::midiOutGetNumDevs() > 0) {
    deref(m.hctl)->nDeviceType = 1;
  } else if (CmpHlstrLpsz(hlstrDevice, szSpeaker)) {
    deref(m.hctl)->nDeviceType = 0;
  } else {
    choose_default_device(m.hctl);
  }
  return 0;
}

win::LRESULT set_property(const Message& m) {
  switch (m.wp) {
  case IPROP_MELODI_TEXT:
    if (!design_mode()) decode_text(m.hctl);
    return 0;
  case IPROP_MELODI_COMMAND: return set_command(m);
  case IPROP_MELODI_DEVICETYPE: return set_device_type(m);
  case IPROP_MELODI_WAIT:
    if (deref(m.hctl)->lMode == kModeIdle)
      deref(m.hctl)->bWait = static_cast<Boolean>(static_cast<int16_t>(m.lp & 0xFFFF));
    return 0;
  default: return m.by_default();
  }
}

// A string property read never hands the program a missing string.
win::LRESULT get_property(const Message& m) {
  switch (m.wp) {
  case IPROP_MELODI_ABOUT:
  case IPROP_MELODI_COMMAND:
  case IPROP_MELODI_DEVICETYPE:
  case IPROP_MELODI_ERRORMESSAGE:
  case IPROP_MELODI_FILENAME:
  case IPROP_MELODI_INFOMESSAGE: {
    auto* lphlstr = reinterpret_cast<vb::HLSTR*>(m.lp);
    if (lphlstr == nullptr) return m.by_default();
    if (*lphlstr == nullptr) {
      vb::HLSTR hlstrEmpty = vb::VBCreateHlstr(nullptr, 0);
      if (hlstrEmpty == nullptr) return vb::ERR_OUTOFMEMORY;
      *lphlstr = hlstrEmpty;
    }
    return vb::ERR_NONE;
  }
  default: return m.by_default();
  }
}

// One popup at a time; a popup that could not be made leaves the way open for the next.
win::LRESULT init_prop_popup(const Message& m) {
  if (m.wp != IPROP_MELODI_ABOUT) return m.by_default();
  if (fDlgInUse != 0) return 0;
  fDlgInUse = 1;
  const win::HWND hwndPopup = HwndInitFlashPopup();
  if (hwndPopup == 0) fDlgInUse = 0;
  return hwndPopup;
}

// The help topic's context number, or 0 when the control has none for what is asked.
uint32_t help_context(uint8_t nKind, uint8_t nIndex) {
  switch (nKind) {
  case vb::VBHELP_PROP:
    switch (nIndex) {
    case IPROP_MELODI_TEXT: return 1018;
    case IPROP_MELODI_ABOUT: return 1001;
    case IPROP_MELODI_DEVICETYPE: return 1002;
    case IPROP_MELODI_FILENAME: return 1007;
    case IPROP_MELODI_WAIT: return 1021;
    default: return 0;
    }
  case vb::VBHELP_EVT: return nIndex == IEVENT_MELODI_DONE ? 1005 : 0;
  case vb::VBHELP_CTL: return 1001;
  default: return 0;
  }
}

win::LRESULT help(const Message& m) {
  const uint32_t context =
      help_context(static_cast<uint8_t>(m.wp & 0xFF), static_cast<uint8_t>(m.wp >> 8));
  if (context == 0) return m.by_default();
  win::WinHelp(win::GetActiveWindow(), kHelpFile, win::HELP_CONTEXT, context);
  return 0;
}

win::LRESULT set_text(const Message& m) {
  replace_text(m.hctl, reinterpret_cast<const char*>(m.lp));
  if (!design_mode()) decode_text(m.hctl);
  return 0;
}

// Copies at most size - 1 characters and a NUL; returns the count copied.
win::LRESULT get_text(const Message& m) {
  auto* lpBuffer = reinterpret_cast<char*>(m.lp);
  if (m.wp == 0 || lpBuffer == nullptr) return 0;
  const char* lpszText = vb::VBDerefHsz(deref(m.hctl)->hszText);
  if (lpszText == nullptr) lpszText = "";
  const std::size_t n = std::min<std::size_t>(m.wp, std::strlen(lpszText) + 1);
  std::memcpy(lpBuffer, lpszText, n - 1);
  lpBuffer[n - 1] = '\0';
  return static_cast<win::LRESULT>(n - 1);
}

win::LRESULT get_text_length(const Message& m) {
  const char* lpszText = vb::VBDerefHsz(deref(m.hctl)->hszText);
  return lpszText != nullptr ? static_cast<win::LRESULT>(std::strlen(lpszText)) : 0;
}

win::LRESULT timer(const Message& m) {
  if (TuneIsDone(m.hctl) == 0) return 0;
  win::KillTimer(m.hwnd, kTimerId);
  if (deref(m.hctl)->lMode == kModePlaying) {
    StopTune(m.hctl);
    deref(m.hctl)->lMode = kModeIdle;
    FireDone(m.hctl, kDoneEnded);
  }
  return 0;
}

win::LRESULT dispatch(const Message& m) {
  switch (m.msg) {
  case win::WM_SETTEXT: return set_text(m);
  case win::WM_GETTEXT: return get_text(m);
  case win::WM_GETTEXTLENGTH: return get_text_length(m);
  case win::WM_NCCREATE: return create_instance(m);
  case win::WM_NCDESTROY: return destroy_instance(m);
  case win::WM_TIMER: return timer(m);
  case vb::VBM_GETPROPERTY: return get_property(m);
  case vb::VBM_SETPROPERTY: return set_property(m);
  case vb::VBM_INITPROPPOPUP: return init_prop_popup(m);
  case vb::VBM_HELP: return help(m);
  default: return m.by_default();
  }
}

} // namespace
} // namespace melodi::control

// No exception leaves the procedure: one that reaches here (memory ran out) is answered as the
// host's out-of-memory error for a property message, and as a refusal otherwise.
win::LRESULT Melodi$CtlProc(vb::HCTL hctl, win::HWND hwnd, win::UINT msg, win::WPARAM wp,
                            win::LPARAM lp) {
  try {
    return melodi::control::dispatch({hctl, hwnd, msg, wp, lp});
  } catch (...) {
    const bool bProperty = msg == vb::VBM_GETPROPERTY || msg == vb::VBM_SETPROPERTY;
    return bProperty ? vb::ERR_OUTOFMEMORY : 0;
  }
}
