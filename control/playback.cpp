// Playback control. The speaker is one voice for the whole library, so the instance whose tune
// plays on it without Wait is remembered: another instance's Play is refused as busy, and its
// Stop leaves that tune alone.
#include "control/playback.h"

#include <thread>

#include "control/instance.h"
#include "control/report.h"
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
int16_t PlaySpeaker(vb::HCTL hctl) {
  int16_t nPlayed = 0;
  {
    TuneLock lock(hctl);
    Tune* lpTune = lock.get();
    if (lpTune == nullptr) return kErrSpeakerBusy;
    lpTune->TuneInit();
    const char* lpszText = vb::VBDerefHsz(deref(hctl)->hszText);
    lpTune->TuneDecode(lpszText != nullptr ? lpszText : "", nullptr);
    if (!held_by_other(hctl)) nPlayed = lpTune->TunePlay();
  }
  SetInfoProps(hctl);
  if (nPlayed == 0) return kErrSpeakerBusy;
  if (deref(hctl)->bWait == no) {
    speaker.hctlPlaying = hctl;
    return kErrSuccess;
  }
  while (win::GetThresholdStatus() == 0)
    std::this_thread::yield();
  return kErrSuccess;
}

int16_t StopSpeaker(vb::HCTL hctl) {
  if (held_by_other(hctl)) return 0;
  {
    TuneLock lock(hctl);
    if (lock.get() != nullptr) lock.get()->TuneStopPlay();
  }
  win::CloseSound();
  speaker.hctlPlaying = nullptr;
  return 0;
}

} // namespace
} // namespace melodi::control

int16_t PlayTune(vb::HCTL hctl) {
  if (melodi::control::deref(hctl)->nDeviceType != 0)
    return static_cast<int16_t>(melodi::mmsystem::kErrNotInstalled);
  return melodi::control::PlaySpeaker(hctl);
}

int16_t StopTune(vb::HCTL hctl) {
  if (melodi::control::deref(hctl)->nDeviceType != 0) return 0;
  return melodi::control::StopSpeaker(hctl);
}

int16_t TuneIsDone(vb::HCTL hctl) {
  if (melodi::control::deref(hctl)->nDeviceType != 0) return 1;
  return win::GetThresholdStatus();
}
