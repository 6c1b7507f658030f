// The image builder: a Standard MIDI File of every track of a tune text, in the caller's buffer.
#include "control/midifile.h"

#include <cstring>

namespace {

constexpr int kHeaderSize = 14;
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
