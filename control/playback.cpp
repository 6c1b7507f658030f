// Playback control. The speaker is one voice for the whole library, so the instance whose tune
// plays on it without Wait is remembered: another instance's Play is refused as busy, and its
// Stop leaves that tune alone. The sequencer is the multimedia system's, one device per play.
#include "control/playback.h"

#include <cstring>
#include <thread>

#include "control/engine.h"
#include "control/instance.h"
#include "control/midifile.h"
#include "control/report.h"
#include "platform/kernel/tempfile.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/sound/sound.h"

namespace melodi::control {
namespace {

struct SpeakerState {
  vb::HCTL hctlPlaying = nullptr; // the instance whose tune plays on the speaker, if any
};

SpeakerState speaker;

bool held_by_other(vb::HCTL hctl) {
  return speaker.hctlPlaying != nullptr && speaker.hctlPlaying != hctl;
}

// Decodes the first track afresh and queues it; the information properties follow the decode.
int16_t play_speaker(vb::HCTL hctl) {
  int16_t nPlayed = 0;
  {
    TuneLock lock(hctl);
    Tune* lpTune = lock.get();
    if (lpTune == nullptr) return kErrSpeakerBusy;
    const char* lpszText = vb::VBDerefHsz(deref(hctl)->hszText);
    decode_for_play(*lpTune, lpszText != nullptr ? lpszText : "");
    if (!held_by_other(hctl)) nPlayed = lpTune->TunePlay();
  }
  SetInfoProps(hctl);
  if (nPlayed == 0) return kErrSpeakerBusy;
  if (deref(hctl)->bWait == no) {
    speaker.hctlPlaying = hctl;
    return kErrSuccess;
  }
  // A waiting play polls the driver in a tight loop and does nothing else, as it must: the
  // thread is the host's, given back only when the tune has played.
  while (win::GetThresholdStatus() == 0)
    std::this_thread::yield();
  return kErrSuccess;
}

int16_t stop_speaker(vb::HCTL hctl) {
  if (held_by_other(hctl)) return 0;
  {
    TuneLock lock(hctl);
    if (lock.get() != nullptr) lock.get()->TuneStopPlay();
  }
  win::CloseSound();
  speaker.hctlPlaying = nullptr;
  return 0;
}

// The sequencer plays a Standard MIDI File of every track from a temporary file. nDeviceID is
// the open device, 0 when this instance holds none, so a Stop after the end sends nothing.
void delete_mci_file(vb::HCTL hctl) {
  char* szName = deref(hctl)->szMciFileName;
  if (szName[0] == '\0') return;
  win::OFSTRUCT of{};
  win::OpenFile(szName, &of, win::OF_DELETE);
  deref(hctl)->szMciFileName[0] = '\0';
}

void write_mci_file(vb::HCTL hctl) {
  win::GetTempFileName(0, "MLD", 0, deref(hctl)->szMciFileName);
  TuneLock lock(hctl);
  vb::HSZ hszText = deref(hctl)->hszText;
  const char* lpszText = hszText != nullptr ? vb::VBLockHsz(hszText) : nullptr;
  char szName[kMelodiNameSize];
  std::memcpy(szName, deref(hctl)->szMciFileName, sizeof szName);
  if (lock.get() != nullptr && szName[0] != '\0')
    (void)MakeMidiFile(szName, lock.get(), lpszText != nullptr ? lpszText : "");
  if (hszText != nullptr) vb::VBUnlockHsz(hszText);
}

int16_t low_word(win::MCIERROR err) {
  return static_cast<int16_t>(err & 0xFFFF);
}

int16_t play_sequencer(vb::HCTL hctl) {
  write_mci_file(hctl);
  SetInfoProps(hctl);
  char szName[kMelodiNameSize];
  std::memcpy(szName, deref(hctl)->szMciFileName, sizeof szName);
  win::MCI_OPEN_PARMS open;
  open.lpstrDeviceType = "Sequencer";
  open.lpstrElementName = szName;
  win::MCIERROR err = win::mciSendCommand(
      0, win::MCI_OPEN, win::MCI_OPEN_TYPE | win::MCI_OPEN_ELEMENT | win::MCI_WAIT, &open);
  const uint32_t flPlay = deref(hctl)->bWait != no ? win::MCI_WAIT : 0;
  if (err == 0) {
    deref(hctl)->nDeviceID = open.wDeviceID;
    win::MCI_PLAY_PARMS play;
    err = win::mciSendCommand(open.wDeviceID, win::MCI_PLAY, flPlay, &play);
    if (err == 0 && flPlay == 0) return 0;
    win::MCI_GENERIC_PARMS generic;
    (void)win::mciSendCommand(open.wDeviceID, win::MCI_CLOSE, flPlay, &generic);
    deref(hctl)->nDeviceID = 0;
  }
  delete_mci_file(hctl);
  return low_word(err);
}

int16_t stop_sequencer(vb::HCTL hctl) {
  const win::MCIDEVICEID wDeviceID = deref(hctl)->nDeviceID;
  win::MCIERROR err = 0;
  if (wDeviceID != 0) {
    win::MCI_GENERIC_PARMS generic;
    (void)win::mciSendCommand(wDeviceID, win::MCI_STOP, win::MCI_WAIT, &generic);
    err = win::mciSendCommand(wDeviceID, win::MCI_CLOSE, win::MCI_WAIT, &generic);
    deref(hctl)->nDeviceID = 0;
  }
  delete_mci_file(hctl);
  return low_word(err);
}

// A failed query counts as the end, so a device that has gone away ends the tune.
int16_t sequencer_is_done(vb::HCTL hctl) {
  const win::MCIDEVICEID wDeviceID = deref(hctl)->nDeviceID;
  if (wDeviceID == 0) return 1;
  win::MCI_STATUS_PARMS status;
  status.dwItem = win::MCI_STATUS_MODE;
  const win::MCIERROR err = win::mciSendCommand(wDeviceID, win::MCI_STATUS,
                                                win::MCI_STATUS_ITEM | win::MCI_WAIT, &status);
  return err == 0 && status.dwReturn == win::MCI_MODE_PLAY ? 0 : 1;
}

} // namespace
} // namespace melodi::control

int16_t PlayTune(vb::HCTL hctl) {
  if (melodi::control::deref(hctl)->nDeviceType != 0) return melodi::control::play_sequencer(hctl);
  return melodi::control::play_speaker(hctl);
}

int16_t StopTune(vb::HCTL hctl) {
  if (melodi::control::deref(hctl)->nDeviceType != 0) return melodi::control::stop_sequencer(hctl);
  return melodi::control::stop_speaker(hctl);
}

int16_t TuneIsDone(vb::HCTL hctl) {
  if (melodi::control::deref(hctl)->nDeviceType != 0)
    return melodi::control::sequencer_is_done(hctl);
  return win::GetThresholdStatus();
}
