// Error and information reporting, the track check, the command words' comparison and Done.
#include "control/report.h"

#include <cstring>

#include "control/engine.h"
#include "control/instance.h"
#include "platform/mmsystem/mmsystem.h"

namespace melodi::control {
namespace {

// Carries results back to the control's instance: error and info codes are stored with matching
// texts, and a tune's text is checked through the instance's record. Functions that need the
// record hold a TuneLock and handle a null one. Word comparison folds only ASCII letters, so it
// does not depend on the locale.
char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

} // namespace melodi::control

using melodi::control::deref;

int16_t SetErrorMessage(vb::HCTL hctl, uint16_t err) {
  char szMciText[kMelodiNameSize] = "";
  const char* lpszText = melodi::published::error_text(err);
  if (lpszText == nullptr) {
    // szMciText is filled only when the published table has no text for err; a zero return selects
    // the unknown-error text.
    lpszText = win::mciGetErrorString(err, szMciText, sizeof szMciText) != 0
                   ? szMciText
                   : melodi::published::error_text(kErrUnknown);
  }
  deref(hctl)->nError = static_cast<int16_t>(err);
  melodi::control::replace_hlstr(hctl, &tagMelodi$::hlstrErrorMessage, lpszText);
  return static_cast<int16_t>(err);
}

void SetInfoProps(vb::HCTL hctl) {
  int16_t nOffset = 0;
  int16_t nCode = kInfoSuccess;
  {
    // The inner block ends the lock before the properties are written; with no record, success and
    // offset 0 remain.
    melodi::control::TuneLock lock(hctl);
    if (lock.get() != nullptr) nCode = lock.get()->TuneGetInfoCode(&nOffset);
  }
  tagMelodi$* lpMelodi = deref(hctl);
  lpMelodi->nInfoCode = nCode;
  lpMelodi->nInfoOffset = nOffset;
  melodi::control::replace_hlstr(hctl, &tagMelodi$::hlstrInfoMessage,
                                 melodi::published::info_text(nCode));
}

int16_t ErrTuneString(vb::HCTL hctl) {
  melodi::control::TuneLock lock(hctl);
  if (lock.get() == nullptr) return kErrZeroNotes;
  vb::HSZ hszText = deref(hctl)->hszText;
  const char* lpszText = hszText != nullptr ? vb::VBLockHsz(hszText) : nullptr;
  const int16_t nResult = melodi::control::check_every_track(*lock.get(), lpszText);
  // Unlocked only after the check, which reads the text through lpszText.
  if (hszText != nullptr) vb::VBUnlockHsz(hszText);
  return nResult;
}

int16_t CmpHlstrLpsz(vb::HLSTR hlstr, const char* lpsz) {
  uint16_t cbLen = 0;
  const char* lpText = hlstr != nullptr ? vb::VBDerefHlstrLen(hlstr, &cbLen) : nullptr;
  if (lpText == nullptr) return 0;
  std::size_t cbCompared = cbLen;
  while (cbCompared > 0 && lpText[cbCompared - 1] == ' ')
    --cbCompared;
  // "PLAY  " shrinks from 6 to 4, but three blanks stay 3 and so never equal an empty lpsz.
  if (cbCompared == 0) cbCompared = cbLen; // only blanks: compared at full length
  if (cbCompared != std::strlen(lpsz)) return 0;
  for (std::size_t i = 0; i < cbCompared; ++i)
    if (melodi::control::fold(lpText[i]) != melodi::control::fold(lpsz[i])) return 0;
  return 1;
}

void FireDone(vb::HCTL hctl, int16_t NotifyCode) {
  // The event receives the address of this call's own NotifyCode, valid only until FireDone
  // returns.
  tagDONEPARAMS params{&NotifyCode, nullptr};
  vb::VBFireEvent(hctl, IEVENT_MELODI_DONE, &params);
}
