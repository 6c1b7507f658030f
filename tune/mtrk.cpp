// The track builder: one decoded tune as one Standard MIDI File track chunk.
#include <bit>
#include <cstring>

#include "tune/midi.h"
#include "tune/tune.h"
#include "tune/tune_trace.h"

static_assert(std::endian::native == std::endian::little,
              "IntelToMotorolaLong gives big-endian bytes on a little-endian machine");

namespace {

constexpr const char* szProcName = "TUNE-(TuneGetMTrk)";
constexpr int16_t kChunkHeadSize = 8;   // "MTrk" and the 32-bit length
constexpr int16_t kTrackStartRoom = 37; // room the chunk start asks for after the first event
constexpr int16_t kChannel1 = 0;        // status nibble of MIDI channel 1
constexpr int16_t kChannel13 = 12;      // status nibble of MIDI channel 13

// The walk's state between note events. lNPendL is the time, in ticks, since the last event
// written; a joined note (bNoteOn) is one whose Note On is written and Note Off is not.
struct TrackState {
  char* lpParmBuff;
  int16_t nParmBuffSize;
  int16_t nBuffIndx;
  int32_t lNPendL;
  Boolean bNoteOn;
  int16_t nOnNote;
};

// Channel Volume for a notation volume of 0 to 100: 100 gives the full 127.
int16_t channel_volume(int16_t nVolume) {
  int nVol = nVolume * 128 / 100;
  return static_cast<int16_t>(nVol > 127 ? 127 : nVol);
}

int16_t write_volume(TrackState& s, int16_t nVol) {
  s.nBuffIndx =
      MidiControlChangeVol(s.lpParmBuff, s.nParmBuffSize, s.nBuffIndx, 0, kChannel1, nVol);
  s.nBuffIndx =
      MidiControlChangeVol(s.lpParmBuff, s.nParmBuffSize, s.nBuffIndx, 0, kChannel13, nVol);
  return s.nBuffIndx;
}

// Time signature, first tempo, programs and volumes, all at time 0. The chunk start has made
// sure of the room for the time signature, which is written directly.
void write_tempo_info(TrackState& s, int8_t nTop, int8_t nBot, int16_t nTempo, int16_t nVolume) {
  const char timesig[] = {
      0x00, char(0xFF), 0x58, 0x04, static_cast<char>(nTop), static_cast<char>(PwrOf2(nBot)),
      0x18, 0x08};
  std::memcpy(s.lpParmBuff + s.nBuffIndx, timesig, sizeof timesig);
  s.nBuffIndx = static_cast<int16_t>(s.nBuffIndx + static_cast<int16_t>(sizeof timesig));
  s.nBuffIndx = MidiTempoEvent(s.lpParmBuff, s.nParmBuffSize, s.nBuffIndx, 0, nTempo);
  int16_t nVol = channel_volume(nVolume);
  s.nBuffIndx = MidiProgramChange(s.lpParmBuff, s.nParmBuffSize, s.nBuffIndx, 0, kChannel1, 0);
  s.nBuffIndx =
      MidiControlChangeVol(s.lpParmBuff, s.nParmBuffSize, s.nBuffIndx, 0, kChannel1, nVol);
  s.nBuffIndx = MidiProgramChange(s.lpParmBuff, s.nParmBuffSize, s.nBuffIndx, 0, kChannel13, 0);
  s.nBuffIndx =
      MidiControlChangeVol(s.lpParmBuff, s.nParmBuffSize, s.nBuffIndx, 0, kChannel13, nVol);
}

void report_unexpected_state(int16_t nNI, int32_t lNOnL, int32_t lNOffL, Boolean bNoteOn,
                             Boolean bThisEqNext) {
  winout << szProcName << "Unexpected state for MIDI note \n"
         << "Note Number: " << nNI << "\n"
         << "lNOnL=" << lNOnL << "\nlNOffL=" << lNOffL << "\nbNoteOn=" << int16_t{bNoteOn}
         << "\nbThisEqNext=" << int16_t{bThisEqNext} << wsFlush;
}

// Writes what one note event calls for, given its sounding part lNOnL and silent tail lNOffL
// in ticks: a note with a tail sounds and leaves its tail pending; a rest only adds to the
// pending time; equal notes without a tail join into one sounding note, ended by the first
// that has a tail or whose next note differs. A state none of these fits (a note event of no
// time at all, or a rest while a joined note sounds) is reported and its time not counted.
void write_note_event(TrackState& s, int16_t nNI, int32_t lNOnL, int32_t lNOffL, int16_t nNote,
                      Boolean bThisEqNext) {
  const bool sounds = lNOnL != 0, has_tail = lNOffL != 0;
  const bool joined = s.bNoteOn == yes, same_next = bThisEqNext == yes;
  char* b = s.lpParmBuff;
  const int16_t n = s.nParmBuffSize;
  if (sounds && !joined && (has_tail || !same_next)) {
    s.nBuffIndx = MidiNoteOn(b, n, s.nBuffIndx, s.lNPendL, nNote);
    s.nBuffIndx = MidiNoteOff(b, n, s.nBuffIndx, lNOnL, nNote);
    s.lNPendL = lNOffL;
  } else if (sounds && !has_tail && !joined && same_next) {
    s.nBuffIndx = MidiNoteOn(b, n, s.nBuffIndx, s.lNPendL, nNote);
    s.bNoteOn = yes;
    s.nOnNote = nNote;
    s.lNPendL = lNOnL;
  } else if (!sounds && has_tail && !joined) {
    s.lNPendL += lNOffL;
  } else if (sounds && !has_tail && joined && same_next) {
    s.lNPendL += lNOnL;
  } else if (sounds && joined) {
    s.nBuffIndx = MidiNoteOff(b, n, s.nBuffIndx, s.lNPendL + lNOnL, s.nOnNote);
    s.lNPendL = lNOffL;
    s.bNoteOn = no;
  } else {
    report_unexpected_state(nNI, lNOnL, lNOffL, s.bNoteOn, bThisEqNext);
  }
}

} // namespace

// What the builder writes at most: the chunk's head and first event (15 bytes), the tempo
// information (29), the End of Track (8) and, for each note event, a tempo change (7), a volume
// change on both channels (8) and a Note On and Off (12 each), every delta time at its longest
// (5 bytes). No room check asks more than 4 bytes beyond what its event writes (the chunk
// start's 37 are within the fixed part), so this much room always takes the track.
int32_t Tune::mtrk_room_bound() const {
  constexpr int32_t kFixed = 15 + 29 + 8;
  constexpr int32_t kPerNoteEvent = 7 + 8 + 2 * 12;
  constexpr int32_t kAskedBeyond = 4;
  const int32_t events = TuneNoteNum < 0               ? 0
                         : TuneNoteNum < kTuneMaxNotes ? TuneNoteNum + 1
                                                       : kTuneMaxNotes;
  return kFixed + kPerNoteEvent * events + kAskedBeyond;
}

// Tick counts come from single-precision lengths truncated toward zero; the tail is taken from
// the unstretched length, a hold stretches only the whole time.
NoteTicks Tune::note_ticks(int16_t n, int16_t division) const {
  auto fNL = static_cast<float>(4.0 / TuneLength[n] * division);
  const float fDotL = TuneDot[n] == no ? 1.0f : TuneDotDot[n] == yes ? 1.75f : 1.5f;
  fNL = fNL * fDotL;
  int32_t tail = 0;
  if (TuneTie[n] == no && TuneLegato[n] == no)
    tail = static_cast<int32_t>(double{fNL} * (TuneStacato[n] == yes ? 0.375 : 0.125));
  const auto whole =
      static_cast<int32_t>(TuneHold[n] == yes ? fNL * (TuneNoteHold / 2.0 + 1.0) : fNL);
  if (TuneNote[n] == kTuneRest) tail = whole;
  return {whole, tail};
}

// Builds the chunk in one pass over the note events, each taking its note_ticks. Tempo changes are
// written only with tempo information, volume changes in every track, both at delta 0 so that the
// pending time stays for the next note.
int16_t Tune::TuneGetMTrk(int16_t nParmDivision, int16_t bParmTempoInfo, char* lpParmBuff,
                          int16_t nParmBuffSize) const {
  if (nParmBuffSize < kChunkHeadSize) return -1;
  std::memcpy(lpParmBuff, "MTrk", 4);
  TrackState s{lpParmBuff, nParmBuffSize, kChunkHeadSize, 0, no, 0};
  s.nBuffIndx = MidiWinType(lpParmBuff, nParmBuffSize, s.nBuffIndx, 0);
  if (s.nBuffIndx == -1 || s.nBuffIndx + kTrackStartRoom > nParmBuffSize) return -1;
  auto nLastTuneTempo = static_cast<int16_t>(TuneTempo[0] + TuneTempoDelta);
  if (bParmTempoInfo != 0)
    write_tempo_info(s, TuneTimeSigTop, TuneTimeSigBot, nLastTuneTempo, TuneVolume[0]);

  const int16_t nLast = TuneNoteNum < kTuneMaxNotes ? TuneNoteNum : kTuneMaxNotes - 1;
  for (int16_t nNI = 0; nNI <= nLast && s.nBuffIndx != -1; ++nNI) {
    auto nTempo = static_cast<int16_t>(TuneTempo[nNI] + TuneTempoDelta);
    if (bParmTempoInfo != 0 && nTempo != nLastTuneTempo)
      s.nBuffIndx = MidiTempoEvent(lpParmBuff, nParmBuffSize, s.nBuffIndx, 0, nTempo);
    if (nNI > 0 && TuneVolume[nNI] != TuneVolume[nNI - 1])
      write_volume(s, channel_volume(TuneVolume[nNI]));
    nLastTuneTempo = nTempo;

    const NoteTicks ticks = note_ticks(nNI, nParmDivision);
    const int32_t lNOffL = ticks.tail;
    const int32_t lNOnL = ticks.whole - lNOffL;
    const int16_t nNote = midi_key(nNI);
    Boolean bThisEqNext = nNI < nLast && TuneNote[nNI + 1] == TuneNote[nNI] ? yes : no;
    write_note_event(s, nNI, lNOnL, lNOffL, nNote, bThisEqNext);
  }

  s.nBuffIndx = MidiMTrkEnd(lpParmBuff, nParmBuffSize, s.nBuffIndx, s.lNPendL);
  if (s.nBuffIndx == -1) return -1;
  int32_t lLength = IntelToMotorolaLong(s.nBuffIndx - kChunkHeadSize);
  std::memcpy(lpParmBuff + 4, &lLength, 4);
  return s.nBuffIndx;
}
