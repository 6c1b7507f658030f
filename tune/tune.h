// tune/tune: the Tune record, one decoded tune of at most 500 note events.
//
// Offers:
//   Boolean                 flag type on int16_t: no (= false, 0) and yes (= true, 1)
//   Tune(InitNumNotes)      sets the tune-wide fields; the arrays are left as they are
//   TuneInit()              back to the empty state (note index -1, 4/4, key C, hold 0,
//                           no adjustments, debug off, code 0 at 0, flush kind 2); returns 1
//   TuneQNoteNum()          number of note events stored, 0 for an empty tune
//   TuneGetInfoCode(off)    information code of the last decode; its offset stored at off
//                           unless off is null
//   NoteNatural(key)        semitone correction of a natural sign on a shape note in key
//   TuneDecode(text, null)  decodes the notation text (NUL-terminated) up to its first '|' or
//                           its end; returns 1 when it stopped at the 500-note limit, else 0
//   TuneGetMTrk(div, tempo, buf, size)  one MIDI track chunk at buf (not null); its size, or -1
//   mtrk_room_bound()       a size of buffer that TuneGetMTrk always builds the track in, with
//                           or without tempo information, at any division: the most it can
//                           ask for the record's note events
//   NoteTicks, note_ticks(n, div)  the time note event n takes in that track at div ticks a
//                           quarter note, a held note's stretched, and its silent tail (all of
//                           a rest's time, none of a tied or legato note's)
//   kTuneStartTempo, kTuneStartVolume  the tempo and volume of a note event that no T or V
//                           command before it has changed
//   kMidiKeyOfNoteZero, midi_key(n)  the MIDI key of pitch 0, and note event n's key in the
//                           track: its pitch with the transposition added
//   TunePlay()              queues the tune on the speaker's voice and starts it; -1 when
//                           started, 0 when the driver could not be opened or sized
//   TuneStopPlay()          silences the speaker at once
//   TuneTranspose(semis)    adds to the transposition; octave of the new key, or -100 (refused:
//                           a note would leave the driver's range 0-84, or the key go negative)
//   TuneGetKey(dest)        writes the transposed key's name and a blank at dest (not null, room
//                           for 3 characters, no NUL); returns its octave
//   TuneGetTempo()          first note's tempo with the tempo change applied
//   TuneChangeTempo(delta)  adds to the tempo change; first decoded tempo + delta, or -1
//                           (refused: a tempo would leave 32-255)
//   TuneResetChanges()      clears transposition, tempo change and hold amount; returns 1
//
// The record is a plain fixed-size object (10,024 bytes, no pointers) that may live in a
// zero-filled memory block and is made valid by TuneInit. Pitch is 12 x octave + semitone
// (36 is middle C, 96 a rest); length is the note value's denominator (1, 2, 4, 8, 16, 32, 64,
// and 12 and 24 for triplets); time in the measure checks is counted in 192nds of a whole note.
#pragma once

#include <cstdint>
#include <type_traits>

// The flag type of the record and the decoder. `no` stands for false and `yes` for true;
// C++ reserves those two words, so the enumerators carry only the other pair of names.
enum Boolean : int16_t { no = 0, yes = 1 };

// Information codes of a decode.
inline constexpr int16_t kInfoSuccess = 0;
inline constexpr int16_t kInfoTooManyNotes = 500;
inline constexpr int16_t kInfoInvalidShapedNote = 501;
inline constexpr int16_t kInfoInvalidNote = 502;
inline constexpr int16_t kInfoMeasureTooLong = 503;
inline constexpr int16_t kInfoInvalidLength = 504;
inline constexpr int16_t kInfoInvalidOptionM = 505;
inline constexpr int16_t kInfoInvalidOptionN = 506;
inline constexpr int16_t kInfoOctaveBelow = 507;
inline constexpr int16_t kInfoOctaveAbove = 508;
inline constexpr int16_t kInfoInvalidCharacter = 509;
inline constexpr int16_t kInfoMeasureIncorrect = 510;
inline constexpr int16_t kInfoUnknown = 511;

inline constexpr int16_t kTuneMaxNotes = 500;
inline constexpr int8_t kTuneRest = 96; // the pitch value of a rest
inline constexpr int16_t kTuneStartTempo = 240;
inline constexpr int16_t kTuneStartVolume = 100;
inline constexpr int16_t kMidiKeyOfNoteZero = 24;

struct NoteTicks {
  int32_t whole;
  int32_t tail;
};

int16_t NoteNatural(int16_t KeyNum);

class Tune {
public:
  explicit Tune(int16_t InitNumNotes);
  ~Tune() = default;

  int16_t TuneInit();
  int16_t TuneQNoteNum() const { return static_cast<int16_t>(TuneNoteNum + 1); }
  int16_t TuneGetInfoCode(int16_t* lpnOffset) const;
  int16_t TuneDecode(const char* input, int16_t* lpnOffsetError);

  // MIDI track building
  [[nodiscard]] int16_t TuneGetMTrk(int16_t nParmDivision, int16_t bParmTempoInfo, char* lpParmBuff,
                                    int16_t nParmBuffSize) const;
  int32_t mtrk_room_bound() const;
  NoteTicks note_ticks(int16_t n, int16_t division) const;
  int16_t midi_key(int16_t n) const {
    return static_cast<int16_t>(TuneNote[n] + TuneNoteDelta + kMidiKeyOfNoteZero);
  }

  // Speaker playback and adjustments
  int16_t TunePlay() const;
  int16_t TuneStopPlay() const;
  int16_t TuneTranspose(int16_t keydelta);
  int16_t TuneGetKey(char* DestPtr) const;
  int16_t TuneGetTempo() const;
  int16_t TuneChangeTempo(int16_t TempoPlusMinus);
  int16_t TuneResetChanges();

private:
  friend struct TuneProbe; // read access for tests and the command line's record dump

  void set_defaults(int16_t InitNumNotes);

  // Decoding of notes, rests, lengths and measures. The reading position i is 32-bit so
  // that a text of any length reads forward; offsets stored in the record stop at 32,767.
  int16_t TuneProcessNote(const char* input, int32_t& i);
  int16_t TuneProcessRest(const char* input, int32_t& i);
  void TuneSetLength(const char* input, int32_t& i);
  void measure_at_note(int32_t i);
  int8_t CheckLength(int16_t CheckValue);
  void TuneBlankChar(const char* lpszParm);

  // The commands of the notation, each reading its arguments at i.
  void decode_end(const char* input, int32_t at);
  void decode_hold(const char* input, int32_t& i);
  void decode_key(const char* input, int32_t& i);
  void decode_default_length(const char* input, int32_t& i);
  void decode_mode(const char* input, int32_t& i);
  void decode_naming(const char* input, int32_t& i);
  void decode_octave(const char* input, int32_t& i);
  void decode_tempo(const char* input, int32_t& i);
  void decode_volume(const char* input, int32_t& i);
  void decode_comment(const char* input, int32_t& i);
  void decode_invalid(const char* input, int32_t i);

  // Problems recorded at a position, or where the item being decoded began (marked first).
  void record_info(int16_t code, int32_t at);
  void record_pending(int16_t code);
  void mark_pending(int32_t at);

  int16_t TuneNoteNum;    // index of the last note event; -1 when empty
  int16_t TuneMeasureNum; // measures closed so far in the decode
  int16_t TuneKeyNum;     // key: semitone of the tonic above C, -1 to 12
  int16_t TuneNoteDelta;  // transposition in semitones, added by the players
  int16_t TuneNoteHold;   // hold setting: 0, 1, 2 or 4 (held notes last 1 + hold/2 times longer)
  int16_t TuneTempoDelta; // tempo offset in quarter notes per minute, added by the players
  int8_t TuneTimeSigTop;
  int8_t TuneTimeSigBot;
  int8_t TuneNote[kTuneMaxNotes];    // pitch, or 96 for a rest
  int8_t TuneLength[kTuneMaxNotes];  // note value denominator
  int16_t TuneTempo[kTuneMaxNotes];  // quarter notes per minute
  int16_t TuneVolume[kTuneMaxNotes]; // 0 to 100
  Boolean TuneTie[kTuneMaxNotes];
  Boolean TuneDot[kTuneMaxNotes];
  Boolean TuneDotDot[kTuneMaxNotes];
  Boolean TuneStacato[kTuneMaxNotes]; // spelled so on purpose: it is the record's own name
  Boolean TuneLegato[kTuneMaxNotes];
  Boolean TuneHold[kTuneMaxNotes];
  int16_t TuneMeasure[kTuneMaxNotes]; // measure number, counting from 0
  Boolean TuneDebug;
  int16_t TuneInfoCode;
  int16_t TuneInfoOffset;     // 0-based offset in the decoded text, 32,767 at most
  int16_t TuneInfoOffsetPend; // where the item being decoded began
  int16_t TuneWinoutCMD;      // flush kind of the decoder's diagnostics (2: discard)
};

static_assert(sizeof(Tune) == 10024, "the Tune record has a fixed layout");
static_assert(std::is_trivially_copyable_v<Tune>, "the Tune record lives in raw memory blocks");
static_assert(std::is_standard_layout_v<Tune>);
