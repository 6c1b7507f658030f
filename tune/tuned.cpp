// The notation decoder: notation text to a Tune record, with measure checking.
//
// One left-to-right pass over the text, no allocation, no lookahead beyond the character after
// the current one. Problems are recorded in the record as an information code and offset, the
// last one found winning; every problem is also composed as a diagnostic in the module's trace
// stream and flushed with the record's flush kind (normally 2: discarded). An observer, when
// one is installed for the decode, is told of every problem and of every note event besides;
// a watch's observer, of the start of every decode.
#include <cstdint>
#include <cstring>

#include "support/strings.h"
#include "support/winstream.h"
#include "tune/observer.h"
#include "tune/tune.h"

namespace {

using melodi::tune::DecodeObserver;

// The decoder's working state, one set for the module, reset at the start of every decode.
struct DecoderState {
  int16_t octave;   // running octave, 0 to 6 after every O command
  int16_t L_length; // default note length, always a stored length
  int16_t tempo;    // quarter notes per minute for the following notes
  int16_t nVolume;  // 0 to 100 for the following notes
  Boolean MusicStacato;
  Boolean MusicLegato;
  Boolean NotesShaped;   // note names are shape-note syllables
  int16_t CheckLevel;    // bit 2: blank bar lines; bit 4: lenient
  int16_t Meas192ndCnt;  // measure length, 192nds; 0 without a time signature
  int16_t Cur192ndCnt;   // time counted since the last measure closed
  int16_t First192ndCnt; // length of the pickup measure
  int16_t Last192ndCnt;  // length a closing partial measure must have
  Boolean DecodeDone;
  int16_t token;       // character that began the current item, sign-extended
  int8_t temp;         // copy of an unexpected character
  int16_t note;        // semitone of the note being decoded
  int16_t temp_octave; // octave of that one note
  int32_t pending;     // where the item being decoded began, in full: TuneInfoOffsetPend
                       // stops at 32,767
};

DecoderState ds;
constinit winstream winout;
wsCMD wsFlush{};
DecodeObserver* observer = nullptr; // installed by decode_observed for one decode, else null
DecodeObserver* watcher = nullptr;  // installed by a DecodeWatch, told of every decode's start

constexpr char scale[] = "ccddeffggaab";
constexpr char shapedscale[] = "ddrrmffssllt";
constexpr char key[] = "CCDDEFFGGAAB";

constexpr int16_t kBlankBarLines = 2;
constexpr int16_t kLenient = 4;
constexpr int16_t kLastIndex = kTuneMaxNotes - 1;

void reset_decoder_state() {
  ds = DecoderState{};
  ds.octave = 3;
  ds.L_length = 4;
  ds.tempo = kTuneStartTempo;
  ds.nVolume = kTuneStartVolume;
}

// Offsets stored in the record are 16-bit; a position further into a long text reads as 32,767.
int16_t Offset16(int32_t pos) {
  return pos > INT16_MAX ? INT16_MAX : static_cast<int16_t>(pos);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The semitone that each character stands for in a 12-character table (the position of its
// first occurrence), or -1: a lookup in place of a search for every note.
struct SemitoneMap {
  int8_t of[256];
  int16_t operator[](char c) const { return of[static_cast<unsigned char>(c)]; }
};

constexpr SemitoneMap map_of(const char* table) {
  SemitoneMap map{};
  for (int8_t& semitone : map.of)
    semitone = -1;
  for (int8_t s = 11; s >= 0; --s)
    map.of[static_cast<unsigned char>(table[s])] = s;
  return map;
}

constexpr SemitoneMap kLetterSemitone = map_of(scale);
constexpr SemitoneMap kShapedSemitone = map_of(shapedscale);
constexpr SemitoneMap kKeySemitone = map_of(key);

// Time a note of each stored length counts, in 192nds (192 / length); a dot adds half of it
// and a second dot a quarter, each truncated as 192 / 2L and 192 / 4L are.
struct TimeTable {
  int16_t of[65];
};

constexpr TimeTable make_time_table() {
  TimeTable table{};
  for (int length = 1; length <= 64; ++length)
    table.of[length] = static_cast<int16_t>(192 / length);
  return table;
}

constexpr TimeTable kTimeOf = make_time_table();

// The stored form of each written length from 1 to 64, or 0 where the length is invalid.
struct LengthTable {
  int8_t of[65];
};

constexpr LengthTable make_length_table() {
  LengthTable table{};
  for (int8_t length :
       {int8_t{1}, int8_t{2}, int8_t{4}, int8_t{8}, int8_t{16}, int8_t{32}, int8_t{64}})
    table.of[length] = length;
  table.of[3] = table.of[12] = 12;
  table.of[6] = table.of[24] = 24;
  return table;
}

constexpr LengthTable kStoredLength = make_length_table();

// The diagnostics of notes and lengths, kept out of line so that the note path stays small.
[[gnu::cold, gnu::noinline]] void TraceNoteEntry(char next, int32_t pos) {
  winout << "(tuned)-TuneProcessNote"
         << "Entering procedure, paramaters: \n"
         << "char far * input[i] ='" << next << "' \n"
         << "int & i ='" << pos << "'" << wsFlush;
}

[[gnu::cold, gnu::noinline]] void trace_too_many_notes() {
  winout << "Chorale(tuned)"
         << "Too many note events, tune ended. \n"
         << wsFlush;
}

[[gnu::cold, gnu::noinline]] void trace_naming(bool shaped, char letter) {
  winout << "Chorale(tuned)" << (shaped ? "Invalid shaped note:" : "Invalid note:") << letter
         << "\n"
         << wsFlush;
}

[[gnu::cold, gnu::noinline]] void TraceLength(int16_t measure) {
  winout << "(tuned)-TuneSetLength"
         << "TuneMeasureNum=" << measure << "\n"
         << "Cur192ndCnt   =" << ds.Cur192ndCnt << "\n"
         << "Meas192ndCnt  =" << ds.Meas192ndCnt << "\n"
         << "First192ndCnt =" << ds.First192ndCnt << "\n"
         << "Last192ndCnt  =" << ds.Last192ndCnt << "\n"
         << wsFlush;
}

[[gnu::cold, gnu::noinline]] void TraceOverrun(int16_t measure) {
  winout << "Chorale(tuned)-TuneDecode "
         << "Too much note time in a measure \n"
         << "  measure: " << measure << "\n"
         << "  count:   " << ds.Cur192ndCnt << "/" << ds.Meas192ndCnt << "\n"
         << wsFlush;
}

[[gnu::cold, gnu::noinline]] void trace_invalid_length(int16_t value) {
  winout << "Chorale(tuned)"
         << "Invalid Length specified: " << value << "\n"
         << wsFlush;
}

// The diagnostic of a letter after M or N that names no option.
[[gnu::cold, gnu::noinline]] void trace_unrecognized_option(char command, char option) {
  winout << "Chorale(tuned)"
         << "Unrecognized option after " << command << option << "\n"
         << wsFlush;
}

// Every hook of the observer is called in this one form: a test of the pointer on the decode's
// own path, the call itself out of it.
template <auto hook, typename... Args>
[[gnu::cold, gnu::noinline]] void told(DecodeObserver& o, Args... args) {
  (o.*hook)(args...);
}

template <auto hook, typename... Args>
[[gnu::always_inline]] inline void tell(DecodeObserver* o, Args... args) {
  if (o != nullptr) [[unlikely]]
    told<hook>(*o, args...);
}

// Installs an observer for the decode in which it lives, and removes it however that ends.
class Installed {
public:
  explicit Installed(DecodeObserver& o) { observer = &o; }
  ~Installed() { observer = nullptr; }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

} // namespace

// The correction that a natural sign applies to a shape note in key KeyNum: flat keys raise
// their flattened step, sharp keys lower their sharpened step.
int16_t NoteNatural(int16_t KeyNum) {
  switch (KeyNum) {
  case 1:
  case 3:
  case 5:
  case 6:
  case 8:
  case 10: return 1;
  case 2:
  case 4:
  case 7:
  case 9:
  case 11: return -1;
  default: return 0;
  }
}

int16_t melodi::tune::decode_observed(Tune& tune, const char* text, DecodeObserver& o) {
  const Installed installed(o);
  return tune.TuneDecode(text, nullptr);
}

melodi::tune::DecodeWatch::DecodeWatch(DecodeObserver& o) {
  watcher = &o;
}

melodi::tune::DecodeWatch::~DecodeWatch() {
  watcher = nullptr;
}

// Every problem is recorded through one of these two, which tell the observer.
void Tune::record_info(int16_t code, int32_t at) {
  TuneInfoCode = code;
  TuneInfoOffset = Offset16(at);
  tell<&DecodeObserver::problem>(observer, code, at);
}

void Tune::record_pending(int16_t code) {
  TuneInfoCode = code;
  TuneInfoOffset = TuneInfoOffsetPend;
  tell<&DecodeObserver::problem>(observer, code, ds.pending);
}

[[gnu::always_inline]] inline void Tune::mark_pending(int32_t at) {
  TuneInfoOffsetPend = Offset16(at);
  ds.pending = at;
}

int16_t Tune::TuneDecode(const char* input, int16_t* /*lpnOffsetError: never used*/) {
  tell<&DecodeObserver::begin>(watcher);
  // Every operation of the decoder flushes its diagnostics with the record's flush kind; they
  // all run inside this one, and the record's kind stays as it is while a decode runs, so the
  // kind is taken here once for them all.
  wsFlush.wsCMDtype = TuneWinoutCMD;
  TuneInfoOffset = 0;
  TuneInfoCode = 0;
  reset_decoder_state();
  TuneNoteNum = -1;
  TuneMeasureNum = 0;
  int32_t i = 0;
  while (!ds.DecodeDone) {
    ds.token = static_cast<int8_t>(input[i]);
    ++i;
    switch (ds.token) {
    case '\0':
    case '|': decode_end(input, i - 1); break;
    case '\n':
    case '\r': break;
    case ' ':
      mark_pending(i);
      TuneBlankChar(input + i);
      break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'l':
    case 'm':
    case 'r':
    case 's':
    case 't':
      if (TuneProcessNote(input, i) != 0) return 1;
      TuneSetLength(input, i);
      break;
    case 'P':
    case '_':
    case '*':
      if (TuneProcessRest(input, i) != 0) return 1;
      break;
    case 'C': ds.CheckLevel = ToInteger(input, &i); break;
    case 'D': TuneDebug = TuneDebug == 0 ? yes : no; break;
    case 'H': decode_hold(input, i); break;
    case 'K': decode_key(input, i); break;
    case 'L': decode_default_length(input, i); break;
    case 'M': decode_mode(input, i); break;
    case 'N': decode_naming(input, i); break;
    case 'O': decode_octave(input, i); break;
    case 'T': decode_tempo(input, i); break;
    case 'V': decode_volume(input, i); break;
    case '<': decode_comment(input, i); break;
    default: decode_invalid(input, i); break;
    }
  }
  return 0;
}

// The end of the text or the '|' before the next track, at position at.
void Tune::decode_end(const char* input, int32_t at) {
  mark_pending(at);
  TuneBlankChar(input + at);
  ds.DecodeDone = yes;
}

// H n: the hold setting. Lengths above 4 (8 and more, triplets) mean no hold.
void Tune::decode_hold(const char* input, int32_t& i) {
  mark_pending(i);
  TuneNoteHold = CheckLength(ToInteger(input, &i));
  if (TuneNoteHold > 4) TuneNoteHold = 0;
}

// K X [b|#]: the key. A letter that names no key (or the end) is taken as C.
void Tune::decode_key(const char* input, int32_t& i) {
  const int16_t tonic = kKeySemitone[input[i]];
  TuneKeyNum = tonic < 0 ? 0 : tonic;
  if (input[i] != '\0') ++i;
  if (input[i] == 'b') {
    --TuneKeyNum;
    ++i;
  } else if (input[i] == '#') {
    ++TuneKeyNum;
    ++i;
  }
}

void Tune::decode_default_length(const char* input, int32_t& i) {
  mark_pending(i);
  ds.L_length = CheckLength(ToInteger(input, &i));
}

// M X: articulation, legato (L), normal (N) or staccato (S).
void Tune::decode_mode(const char* input, int32_t& i) {
  const char option = input[i];
  if (option == 'L' || option == 'N' || option == 'S') {
    ds.MusicLegato = option == 'L' ? yes : no;
    ds.MusicStacato = option == 'S' ? yes : no;
  } else {
    trace_unrecognized_option('M', option);
    record_info(kInfoInvalidOptionM, i);
  }
  if (option != '\0') ++i;
}

// N X: note naming, letters (N) or shape-note syllables (S).
void Tune::decode_naming(const char* input, int32_t& i) {
  const char option = input[i];
  if (option == 'N' || option == 'S') {
    ds.NotesShaped = option == 'S' ? yes : no;
  } else {
    trace_unrecognized_option('N', option);
    record_info(kInfoInvalidOptionN, i);
  }
  if (option != '\0') ++i;
}

// O n, O+n, O-n: the running octave, limited to 0 to 6 with a report.
void Tune::decode_octave(const char* input, int32_t& i) {
  const char sign = input[i];
  if (sign == '+' || sign == '-') ++i;
  const int16_t n = ToInteger(input, &i);
  if (sign == '+')
    ds.octave = static_cast<int16_t>(ds.octave + n);
  else if (sign == '-')
    ds.octave = static_cast<int16_t>(ds.octave - n);
  else
    ds.octave = n;
  if (ds.octave < 0) {
    winout << "Chorale(tuned)"
           << "octave is less than zero:" << ds.octave << " reset to 0.\n"
           << wsFlush;
    record_info(kInfoOctaveBelow, i);
    ds.octave = 0;
  }
  if (ds.octave > 6) {
    winout << "Chorale(tuned)"
           << "octave is > " << int16_t{6} << ": O" << ds.octave << " reset to O" << int16_t{6}
           << ".\n"
           << wsFlush;
    ds.octave = 6;
    record_info(kInfoOctaveAbove, i);
  }
}

// T n: the tempo; TS a/b: the time signature, which also sets the measure length.
void Tune::decode_tempo(const char* input, int32_t& i) {
  if (input[i] != 'S') {
    ds.tempo = ToInteger(input, &i);
    return;
  }
  ++i;
  TuneTimeSigTop = static_cast<int8_t>(ToInteger(input, &i));
  if (input[i] != '\0') ++i;
  TuneTimeSigBot = static_cast<int8_t>(ToInteger(input, &i));
  // A lower number of 0 gives no measure length: the tune is then checked as one without TS.
  ds.Meas192ndCnt =
      TuneTimeSigBot == 0 ? 0 : static_cast<int16_t>((192 / TuneTimeSigBot) * TuneTimeSigTop);
  ds.Cur192ndCnt = 0;
  tell<&DecodeObserver::measure>(observer, ds.Meas192ndCnt);
}

void Tune::decode_volume(const char* input, int32_t& i) {
  ds.nVolume = 100;
  if (is_digit(input[i])) ds.nVolume = ToInteger(input, &i);
  if (ds.nVolume < 0 || ds.nVolume > 100) ds.nVolume = 100;
}

// < ... >: a comment, which then counts as a blank. An unclosed one runs to the end.
void Tune::decode_comment(const char* input, int32_t& i) {
  while (input[i] != '\0' && input[i] != '>')
    ++i;
  if (input[i] == '>') ++i;
  mark_pending(i);
  TuneBlankChar(input + i);
}

// A character that begins nothing, just before i: reported, and the decode ends.
void Tune::decode_invalid(const char* input, int32_t i) {
  ds.temp = static_cast<int8_t>(ds.token);
  const char c = static_cast<char>(ds.temp);
  winout << "Chorale(tuned)-TuneDecode "
         << "Unexpected symbol or code found:" << c << "\n"
         << (input + i - 1) << "\n i=" << i << "\n token=" << ds.token << "\n temp=" << c
         << wsFlush;
  record_info(kInfoInvalidCharacter, i - 1);
  ds.DecodeDone = yes;
}

// A note letter just before i: stores the pitch of a new note event and reads the accidental
// and the octave shift. Returns 1, storing nothing, when the record is full.
[[gnu::always_inline]] inline int16_t Tune::TuneProcessNote(const char* input, int32_t& i) {
  if (TuneDebug != 0) TraceNoteEntry(input[i], i);
  if (TuneNoteNum >= kLastIndex) [[unlikely]] {
    trace_too_many_notes();
    record_info(kInfoTooManyNotes, i - 1);
    return 1;
  }
  const int16_t n = ++TuneNoteNum;
  tell<&DecodeObserver::note>(observer, i - 1);
  const char letter = static_cast<char>(ds.token);
  const bool shaped = ds.NotesShaped != 0;
  int16_t note = (shaped ? kShapedSemitone : kLetterSemitone)[letter];
  if (note < 0) [[unlikely]] {
    // A name of the other naming: reported, and pitched as that naming would pitch it.
    trace_naming(shaped, letter);
    record_info(shaped ? kInfoInvalidNote : kInfoInvalidShapedNote, i - 1);
    note = (shaped ? kLetterSemitone : kShapedSemitone)[letter];
  }
  // Work on locals and store once: the record's byte arrays may alias anything, so the
  // compiler would otherwise reload every value after each store.
  int32_t pos = i;
  int16_t octave = ds.octave;
  char c = input[pos];
  if (c == '#') {
    ++note;
    c = input[++pos];
  } else if (c == '*') {
    if (note == 0) {
      note = 11;
      --octave; // the flat of a C lowers the running octave for the notes that follow
    } else {
      --note;
    }
    c = input[++pos];
  } else if (c == 'n' && shaped) {
    note = static_cast<int16_t>(note + NoteNatural(TuneKeyNum));
    c = input[++pos];
  }
  int16_t temp_octave = octave;
  if (c == '+') {
    ++temp_octave;
    ++pos;
  } else if (c == '-') {
    --temp_octave;
    ++pos;
  }
  if (temp_octave < 0) temp_octave = 0;
  if (temp_octave > 6) temp_octave = 6;
  int8_t pitch = static_cast<int8_t>(temp_octave * 12 + note);
  if (shaped) pitch = static_cast<int8_t>(pitch + TuneKeyNum);
  ds.octave = octave;
  ds.note = note;
  ds.temp_octave = temp_octave;
  i = pos;
  TuneNote[n] = pitch;
  return 0;
}

// A rest character just before i: a new note event of pitch 96 with its length and marks.
// Refused like a note, with code 500, when the record is full.
[[gnu::always_inline]] inline int16_t Tune::TuneProcessRest(const char* input, int32_t& i) {
  if (TuneNoteNum >= kLastIndex) [[unlikely]] {
    trace_too_many_notes();
    record_info(kInfoTooManyNotes, i - 1);
    return 1;
  }
  ++TuneNoteNum;
  tell<&DecodeObserver::note>(observer, i - 1);
  TuneNote[TuneNoteNum] = kTuneRest;
  TuneSetLength(input, i);
  return 0;
}

// Fills the note event TuneNoteNum from the decoder state and reads its length, dots, staccato,
// hold and tie marks; counts its time into the measure.
[[gnu::always_inline]] inline void Tune::TuneSetLength(const char* input, int32_t& i) {
  const int16_t n = TuneNoteNum;
  int32_t pos = i;
  int8_t length = static_cast<int8_t>(ds.L_length);
  if (is_digit(input[pos])) {
    mark_pending(pos);
    length = CheckLength(ToInteger(input, &pos));
  }
  const int16_t time = kTimeOf.of[length];
  int16_t count = static_cast<int16_t>(ds.Cur192ndCnt + time);
  Boolean dot = no;
  Boolean dotdot = no;
  if (input[pos] == '.') {
    dot = yes;
    count = static_cast<int16_t>(count + time / 2);
    ++pos;
    if (input[pos] == '.') {
      dotdot = yes;
      count = static_cast<int16_t>(count + time / 4);
      ++pos;
    }
  }
  ds.Cur192ndCnt = count;
  TuneMeasure[n] = TuneMeasureNum;
  if (TuneDebug != 0) TraceLength(TuneMeasureNum);
  measure_at_note(pos);
  Boolean staccato = ds.MusicStacato;
  Boolean legato = ds.MusicLegato;
  Boolean hold = no;
  Boolean tie = no;
  char c = input[pos];
  if (c == '\'') {
    staccato = yes;
    c = input[++pos];
  }
  if (c == 'h') {
    hold = yes;
    c = input[++pos];
  }
  if (c == (ds.NotesShaped ? 'c' : 't')) {
    legato = yes;
    tie = yes;
    ++pos;
  }
  i = pos;
  TuneLength[n] = length;
  TuneDot[n] = dot;
  TuneDotDot[n] = dotdot;
  TuneStacato[n] = staccato;
  TuneHold[n] = hold;
  TuneTie[n] = tie;
  TuneLegato[n] = legato;
  TuneVolume[n] = ds.nVolume;
  TuneTempo[n] = ds.tempo;
}

// The measure check after a note event, with i just past its length and dots.
[[gnu::always_inline]] inline void Tune::measure_at_note(int32_t i) {
  const bool blank_bar_lines = (ds.CheckLevel & kBlankBarLines) != 0;
  if (blank_bar_lines ? ds.Cur192ndCnt <= ds.Meas192ndCnt : ds.Cur192ndCnt < ds.Meas192ndCnt)
    return;
  if (!blank_bar_lines) ++TuneMeasureNum;
  if (ds.Cur192ndCnt > ds.Meas192ndCnt) {
    if (blank_bar_lines || (ds.CheckLevel & kLenient) == 0) TraceOverrun(TuneMeasureNum);
    record_info(kInfoMeasureTooLong, i);
  }
  if (!blank_bar_lines) ds.Cur192ndCnt = 0; // the excess is dropped
}

// The stored form of a written length; anything invalid is reported and becomes 4.
[[gnu::always_inline]] inline int8_t Tune::CheckLength(int16_t CheckValue) {
  if (CheckValue >= 1 && CheckValue <= 64 && kStoredLength.of[CheckValue] != 0)
    return kStoredLength.of[CheckValue];
  trace_invalid_length(CheckValue);
  record_pending(kInfoInvalidLength);
  return 4;
}

// The measure check at a blank, a comment or the end of the tune; lpszParm is the text from
// there on, shown only in the diagnostic of an incorrect measure.
void Tune::TuneBlankChar(const char* lpszParm) {
  if (ds.Cur192ndCnt == 0) return;
  if (ds.Cur192ndCnt == ds.Meas192ndCnt) {
    ds.Cur192ndCnt = 0;
    ++TuneMeasureNum;
    if ((ds.CheckLevel & kBlankBarLines) == 0) {
      winout << "Chorale(tuned)-TuneBlankChar"
             << "Exact note count. Should be dead code:" << TuneMeasureNum << wsFlush;
      record_pending(kInfoUnknown);
    }
    return;
  }
  if (TuneMeasureNum == 0) { // the first group is a pickup
    ds.First192ndCnt = ds.Cur192ndCnt;
    ds.Last192ndCnt = static_cast<int16_t>(ds.Meas192ndCnt - ds.Cur192ndCnt);
    ds.Cur192ndCnt = 0;
    ++TuneMeasureNum;
    return;
  }
  if (ds.Cur192ndCnt == ds.Last192ndCnt || ds.Cur192ndCnt == ds.First192ndCnt) {
    ds.Cur192ndCnt = 0;
    ++TuneMeasureNum;
    return;
  }
  if (ds.Cur192ndCnt + ds.First192ndCnt != ds.Meas192ndCnt && (ds.CheckLevel & kLenient) == 0) {
    ++TuneMeasureNum;
    winout << "Chorale(tuned)-TuneDecode "
           << "Possibly incorrect measure \n"
           << "  measure number: " << TuneMeasureNum << "\n  note number:    " << TuneNoteNum
           << "\n  Cur192ndCnt:    " << ds.Cur192ndCnt << "\n  Last192ndCnt:   " << ds.Last192ndCnt
           << "\n  Meas192ndCnt:   " << ds.Meas192ndCnt << "\n"
           << lpszParm << wsFlush;
    ds.Cur192ndCnt = 0;
    record_pending(kInfoMeasureIncorrect);
  }
}
