// The MIDI file writer: the whole image is built in memory, then written with one write.
#include "control/midifile.h"
#include "platform/vbhost/vbapi.h"

#include <cstring>

#include "platform/kernel/kernel.h"

namespace {

constexpr int kHeaderSize = 14;
constexpr uint16_t kBufferStep = 16384; // attempt i builds in i x 16,384 bytes
constexpr int kAttempts = 2;
constexpr int kTrackRoomMax = 32767; // a track is built in at most this many bytes

void write_header(char* lpParmBuff) {
  const unsigned char header[kHeaderSize] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60};
  std::memcpy(lpParmBuff, header, kHeaderSize);
}

// Builds the track of the part decoded last at nStringLen; the image's new length, or -1.
int build_track(const Tune& tune, int16_t bTempoInfo, char* lpParmBuff, int nParmBuffSize,
                int nStringLen) {
  int nRoom = nParmBuffSize - nStringLen;
  auto nRoom16 = static_cast<int16_t>(nRoom > kTrackRoomMax ? kTrackRoomMax : nRoom);
  int16_t nTrack = tune.TuneGetMTrk(kMidiDivision, bTempoInfo, lpParmBuff + nStringLen, nRoom16);
  return nTrack == -1 ? -1 : nStringLen + nTrack;
}

} // namespace

// One track per part: the first with the time signature, tempos, programs and volumes. Each
// part is decoded from the decoder's defaults, while the settings a decode leaves alone (the
// time signature among them) carry over from the part before. A file of several parts is of
// format 1, its track count a full 16-bit number.
int16_t GetMidiFileString(Tune* lpParmTune, const char* lpszParmTune, char* lpParmBuff,
                          uint16_t nParmBuffSize) {
  if (nParmBuffSize < kHeaderSize) return -1;
  write_header(lpParmBuff);
  const char* lpszTuneString = lpszParmTune;
  lpParmTune->TuneDecode(lpszTuneString, nullptr);
  int nStringLen = build_track(*lpParmTune, 1, lpParmBuff, nParmBuffSize, kHeaderSize);
  int nTrks = 1;
  while (nStringLen != -1 && (lpszTuneString = std::strchr(lpszTuneString, '|')) != nullptr) {
    ++lpszTuneString;
    ++nTrks;
    lpParmTune->TuneDecode(lpszTuneString, nullptr);
    nStringLen = build_track(*lpParmTune, 0, lpParmBuff, nParmBuffSize, nStringLen);
  }
  if (nStringLen == -1 || nTrks > 0xFFFF) return -1;
  if (nTrks > 1) {
    lpParmBuff[9] = 1;
    lpParmBuff[10] = static_cast<char>(nTrks >> 8);
    lpParmBuff[11] = static_cast<char>(nTrks & 0xFF);
  }
  return static_cast<int16_t>(nStringLen);
}

// The image is built first, in a host string of 16 KB and, when it does not fit, again from
// the start in one of 32 KB. Only then is the file created; the file backend keeps the named
// file as it was unless the one write succeeds in full. An image that fits neither buffer, a
// host string that cannot be had and a write that fails or comes short all end in 20009.
int16_t MakeMidiFile(const char* lpszParmFileName, Tune* lpParmTune, const char* lpszParmTune) {
  vb::HLSTR hlstr = nullptr;
  int16_t nRC = -1;
  for (int i = 1; i <= kAttempts && nRC == -1; ++i) {
    auto nSize = static_cast<uint16_t>(i * kBufferStep);
    hlstr = vb::VBCreateHlstr(nullptr, nSize);
    char* lpBuff = vb::VBDerefHlstr(hlstr);
    if (lpBuff == nullptr) break;
    nRC = GetMidiFileString(lpParmTune, lpszParmTune, lpBuff, nSize);
    if (nRC == -1) {
      vb::VBDestroyHlstr(hlstr);
      hlstr = nullptr;
    }
  }
  if (nRC == -1) {
    vb::VBDestroyHlstr(hlstr);
    return kErrWritingMidiFile;
  }
  win::HFILE hf = win::_lcreat(lpszParmFileName, 0);
  if (hf == win::HFILE_ERROR) {
    vb::VBDestroyHlstr(hlstr);
    return kErrCreatingMidiFile;
  }
  auto nCount = static_cast<uint16_t>(nRC);
  bool bWritten = win::_lwrite(hf, vb::VBDerefHlstr(hlstr), nCount) == nCount;
  bool bClosed = win::_lclose(hf) == 0;
  vb::VBDestroyHlstr(hlstr);
  return bWritten && bClosed ? 0 : kErrWritingMidiFile;
}
