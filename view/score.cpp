// The score: the tracks decoded as the MIDI image decodes them, then each written as a part,
// measure by measure as the decoder closed them, every note event spelled from what the text
// wrote and pitched as the record holds it.
#include "view/score.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "control/engine.h"
#include "platform/maths.h"
#include "tune/midi.h"
#include "tune/observer.h"
#include "tune/probe.h"

namespace melodi::view {
namespace {

// A new instance's record: a zero-filled block made valid by TuneInit. A record at namespace
// scope is zero-filled before its constructor sets the tune-wide fields.
const Tune pristine(-1);

// Hears one track's decode; reads the record being decoded for the key and the time signature
// in force at each note event, which the record keeps only as they stand at the end.
class Listener final : public tune::DecodeObserver {
public:
  Listener(ScoreTrack& track, const Tune& decoding, const char* text)
      : track_(track), decoding_(decoding), text_(text) {}

  void problem(int16_t code, int32_t offset) override {
    track_.problem_code.push_back(code);
    track_.problem_offset.push_back(offset);
  }

  void note(int32_t offset) override {
    const TuneProbe p(decoding_);
    track_.note_offset.push_back(offset);
    track_.note_name.push_back(text_[offset]);
    track_.note_sign.push_back(text_[offset + 1]);
    track_.note_key.push_back(p.TuneKeyNum());
    track_.note_time_top.push_back(p.TuneTimeSigTop());
    track_.note_time_bot.push_back(p.TuneTimeSigBot());
    track_.note_measure.push_back(measure_);
  }

  void measure(int16_t length) override { measure_ = length; }

private:
  ScoreTrack& track_;
  const Tune& decoding_;
  const char* text_;
  int16_t measure_ = 0;
};

// ---- Spelling: a step (0 C to 6 B), its alteration in semitones and its octave (4 holds
// middle C).

constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr char kStepName[] = "CDEFGAB";

struct Spelling {
  int step = 0;
  int alter = 0;
  int octave = 4;
};

// The key of a key number as a key signature: its tonic's step and its fifths (negative for
// flats). Of two spellings of one tonic the one with fewer accidentals, F sharp for 6.
struct Key {
  int tonic_step;
  int fifths;
};

Key key_of(int16_t key_num) {
  static constexpr Key kKeys[12] = {{0, 0}, {1, -5}, {1, 2},  {2, -3}, {2, 4},  {3, -1},
                                    {3, 6}, {4, 1},  {5, -4}, {5, 3},  {6, -2}, {6, 5}};
  return kKeys[((key_num % 12) + 12) % 12];
}

int mod12(int v) {
  return ((v % 12) + 12) % 12;
}

// The alteration that the key signature of fifths gives step.
int key_alter(int fifths, int step) {
  static constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
  static constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};  // B E A D G C F
  for (int i = 0; i < std::abs(fifths); ++i)
    if ((fifths > 0 ? kSharpOrder : kFlatOrder)[i] == step) return fifths > 0 ? 1 : -1;
  return 0;
}

int sign_of(char sign) {
  return sign == '#' ? 1 : sign == '*' ? -1 : 0;
}

// The step a note name gives as a letter, or as a shape-note syllable in the key; -1 when the
// name is none of that naming.
int letter_step(char name) {
  switch (name) {
  case 'c': return 0;
  case 'd': return 1;
  case 'e': return 2;
  case 'f': return 3;
  case 'g': return 4;
  case 'a': return 5;
  case 'b': return 6;
  default: return -1;
  }
}

int syllable_degree(char name) {
  switch (name) {
  case 'd': return 0;
  case 'r': return 1;
  case 'm': return 2;
  case 'f': return 3;
  case 's': return 4;
  case 'l': return 5;
  case 't': return 6;
  default: return -1;
  }
}

// The note as the text wrote it: the letter with its sign, or the syllable's step in the key
// with the alteration that gives the pitch; read as whichever naming pitches it as the record
// holds it (d and f are names of both), and spelled plainly when neither does (a name of the
// other naming, which the decoder reports).
Spelling spell(char name, char sign, int midi, int16_t key_num) {
  const int pc = mod12(midi);
  Spelling s;
  bool found = false;
  if (const int step = letter_step(name);
      step >= 0 && mod12(kNatural[step] + sign_of(sign)) == pc) {
    s.step = step;
    s.alter = sign_of(sign);
    found = true;
  } else if (const int degree = syllable_degree(name); degree >= 0) {
    const int step = (key_of(key_num).tonic_step + degree) % 7;
    int alter = mod12(pc - kNatural[step]);
    if (alter > 6) alter -= 12;
    if (std::abs(alter) <= 2) {
      s.step = step;
      s.alter = alter;
      found = true;
    }
  }
  if (!found) {
    static constexpr Spelling kPlain[12] = {{0, 0}, {0, 1}, {1, 0}, {2, -1}, {2, 0},  {3, 0},
                                            {3, 1}, {4, 0}, {4, 1}, {5, 0},  {6, -1}, {6, 0}};
    s = kPlain[pc];
  }
  s.octave = (midi - s.alter - kNatural[s.step]) / 12 - 1;
  return s;
}

// ---- Lengths, in divisions (kScoreDivisions a quarter note).

int32_t divisions_of(int length, bool dot, bool dotdot) {
  const int32_t base = 4 * kScoreDivisions / length;
  return base + (dot ? base / 2 : 0) + (dotdot ? base / 4 : 0);
}

bool is_triplet(int length) {
  return length == 12 || length == 24;
}

const char* type_of(int length) {
  switch (length) {
  case 1: return "whole";
  case 2: return "half";
  case 4: return "quarter";
  case 8:
  case 12: return "eighth";
  case 16:
  case 24: return "16th";
  case 32: return "32nd";
  default: return "64th";
  }
}

int beams_of(int length) {
  switch (length) {
  case 8:
  case 12: return 1;
  case 16:
  case 24: return 2;
  case 32: return 3;
  case 64: return 4;
  default: return 0;
  }
}

bool time_is_valid(int top, int bot) {
  return top > 0 &&
         (bot == 1 || bot == 2 || bot == 4 || bot == 8 || bot == 16 || bot == 32 || bot == 64);
}

// The beat by which a measure's short notes are beamed: the note value of the lower number, a
// quarter at the least, or three of them in a compound time.
int32_t beat_divisions(int top, int bot) {
  if (!time_is_valid(top, bot)) return kScoreDivisions;
  const int32_t unit = 4 * kScoreDivisions / bot;
  if (bot >= 8 && top % 3 == 0) return 3 * unit;
  return std::max(unit, kScoreDivisions);
}

// ---- One note event as the score writes it.

struct Event {
  int n = 0; // index in the record
  bool rest = false;
  int length = 4;
  int dots = 0;
  int32_t duration = 0; // divisions
  Spelling spelling;
  int midi = 0;
  bool tie_start = false, tie_stop = false;
  bool slur_start = false, slur_stop = false;
  bool staccato = false, fermata = false;
  bool tuplet_start = false, tuplet_stop = false;
  const char* accidental = nullptr;
  int beam_count = 0;
  const char* beam[4] = {};
  int32_t release = 0;     // divisions before its written end at which the sound ends
  double sound_tempo = 0;  // quarter notes per minute it sounds at, a hold's stretch in
  double played_tempo = 0; // the same without the stretch
  int tempo = 0;           // as written
  int volume = 0;
  int key = 0, top = 4, bot = 4;
  int32_t measure_length = 0; // divisions; 0 without a time signature
};

// A non-negative value in decimal to three places, without trailing zeros (no printf: the web
// module links no stdio).
std::string number(double value) {
  const int64_t thousandths = round_half_away(value * 1000);
  std::string text = std::to_string(thousandths / 1000);
  long long fraction = thousandths % 1000;
  if (fraction == 0) return text;
  std::string digits = std::to_string(1000 + fraction).substr(1);
  while (digits.back() == '0')
    digits.pop_back();
  return text + "." + digits;
}

void escape(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default:
      // Control characters are not XML characters.
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
}

// The tempo a note event sounds at, as the MIDI image plays it: a held note lasts (1 + hold/2)
// times its length, and a tempo of 0 or below plays at the slowest tempo a Set Tempo holds.
double sound_tempo(int tempo, bool stretched, int hold) {
  const double played = tempo > 0 ? tempo : 60'000'000.0 / kMidiSlowestTempo;
  return stretched ? played / (1.0 + hold / 2.0) : played;
}

// The silent tail of a note event in divisions, as the track builder cuts it: none when tied or
// legato, three eighths of its length staccato, one eighth otherwise (each truncated to MIDI
// ticks, half a division each), spread over the stretch of a held note.
int32_t release_of(const TuneProbe& p, int n, int32_t duration, double stretch) {
  if (p.TuneTie(n) != 0 || p.TuneLegato(n) != 0) return 0;
  const int32_t ticks = duration / 2;
  const int32_t tail = p.TuneStacato(n) != 0 ? ticks * 3 / 8 : ticks / 8;
  return static_cast<int32_t>(tail * 2 / stretch);
}

std::vector<Event> events_of(const ScoreTrack& track) {
  const TuneProbe p(track.record);
  const int count = p.TuneNoteNum() + 1;
  std::vector<Event> events(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    Event& e = events[static_cast<std::size_t>(n)];
    const auto i = static_cast<std::size_t>(n);
    e.n = n;
    e.rest = p.TuneNote(n) == kTuneRest;
    e.length = p.TuneLength(n);
    e.dots = p.TuneDotDot(n) != 0 ? 2 : p.TuneDot(n) != 0 ? 1 : 0;
    e.duration = divisions_of(e.length, e.dots >= 1, e.dots == 2);
    e.midi = p.TuneNote(n) + p.TuneNoteDelta() + 24;
    e.key = i < track.note_key.size() ? track.note_key[i] : p.TuneKeyNum();
    e.top = i < track.note_time_top.size() ? track.note_time_top[i] : p.TuneTimeSigTop();
    e.bot = i < track.note_time_bot.size() ? track.note_time_bot[i] : p.TuneTimeSigBot();
    e.measure_length =
        i < track.note_measure.size() ? track.note_measure[i] * kScoreDivisions / 48 : 0;
    if (!e.rest) {
      const char name = i < track.note_name.size() ? track.note_name[i] : '\0';
      const char sign = i < track.note_sign.size() ? track.note_sign[i] : '\0';
      e.spelling = spell(name, sign, e.midi, static_cast<int16_t>(e.key));
    }
    e.staccato = !e.rest && p.TuneStacato(n) != 0;
    const bool held = p.TuneHold(n) != 0;
    e.fermata = held;
    const bool stretched = held && p.TuneNoteHold() != 0;
    const double stretch = stretched ? 1.0 + p.TuneNoteHold() / 2.0 : 1.0;
    e.tempo = p.TuneTempo(n) + p.TuneTempoDelta();
    e.sound_tempo = sound_tempo(e.tempo, stretched, p.TuneNoteHold());
    e.played_tempo = sound_tempo(e.tempo, false, 0);
    e.volume = p.TuneVolume(n);
    if (!e.rest) e.release = release_of(p, n, e.duration, stretch);
  }
  return events;
}

// Ties join a tied note to the next when that is the same pitch; a tie to another pitch, and a
// run of legato notes, is a slur from the run's first note to the note after its last.
void mark_ties_and_slurs(std::vector<Event>& events, const TuneProbe& p) {
  const std::size_t count = events.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (p.TuneTie(events[i].n) != 0 && !events[i].rest && !events[i + 1].rest &&
        events[i].midi == events[i + 1].midi) {
      events[i].tie_start = true;
      events[i + 1].tie_stop = true;
    }
  }
  for (std::size_t i = 0; i < count;) {
    if (events[i].rest || p.TuneLegato(events[i].n) == 0) {
      ++i;
      continue;
    }
    std::size_t last = i;
    while (last + 1 < count && !events[last + 1].rest && p.TuneLegato(events[last + 1].n) != 0)
      ++last;
    const std::size_t stop = last + 1 < count && !events[last + 1].rest ? last + 1 : last;
    bool joins_pitches = false;
    for (std::size_t k = i; k < stop; ++k)
      joins_pitches = joins_pitches || !events[k].tie_start;
    if (stop > i && joins_pitches) {
      events[i].slur_start = true;
      events[stop].slur_stop = true;
    }
    i = last + 1;
  }
}

// ---- Measures.

struct Measure {
  std::size_t first = 0, end = 0; // events [first, end)
  int32_t length = 0;             // divisions its events take
};

std::vector<Measure> measures_of(const std::vector<Event>& events, const TuneProbe& p) {
  std::vector<Measure> measures;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i == 0 || p.TuneMeasure(events[i].n) != p.TuneMeasure(events[i - 1].n))
      measures.push_back({i, i, 0});
    measures.back().end = i + 1;
    measures.back().length += events[i].duration;
  }
  return measures;
}

// Accidentals as a reader needs them: a sign wherever the alteration differs from what the key
// signature, or an earlier note of the measure on that line, has made it; none on the second
// note of a tie.
void mark_accidentals(std::vector<Event>& events, const Measure& m) {
  int state[7][10]; // alteration in force, by step and octave
  bool set[7][10] = {};
  for (std::size_t i = m.first; i < m.end; ++i) {
    Event& e = events[i];
    if (e.rest) continue;
    const int step = e.spelling.step;
    const int octave = std::clamp(e.spelling.octave, 0, 9);
    const int current = set[step][octave]
                            ? state[step][octave]
                            : key_alter(key_of(static_cast<int16_t>(e.key)).fifths, step);
    if (e.tie_stop) continue;
    if (e.spelling.alter != current) {
      static constexpr const char* kNames[5] = {"flat-flat", "flat", "natural", "sharp",
                                                "double-sharp"};
      e.accidental = kNames[e.spelling.alter + 2];
    }
    state[step][octave] = e.spelling.alter;
    set[step][octave] = true;
  }
}

// Short notes beamed by the beat: a run of notes of an eighth or less that begin in one beat,
// rests and longer notes breaking it; a beam of each level where neighbours share it, a hook
// where only this note has it.
void mark_beams(std::vector<Event>& events, const Measure& m, int32_t start) {
  int32_t at = start;
  std::vector<std::size_t> group;
  int32_t group_beat = -1;
  auto flush = [&] {
    if (group.size() >= 2) {
      for (std::size_t k = 0; k < group.size(); ++k) {
        Event& e = events[group[k]];
        const int prev = k > 0 ? events[group[k - 1]].beam_count : 0;
        const int next = k + 1 < group.size() ? events[group[k + 1]].beam_count : 0;
        for (int level = 1; level <= e.beam_count; ++level) {
          const bool left = prev >= level, right = next >= level;
          e.beam[level - 1] = left && right ? "continue"
                              : left        ? "end"
                              : right       ? "begin"
                              : k > 0       ? "backward hook"
                                            : "forward hook";
        }
      }
    }
    for (const std::size_t i : group)
      if (group.size() < 2) events[i].beam_count = 0;
    group.clear();
  };
  for (std::size_t i = m.first; i < m.end; ++i) {
    Event& e = events[i];
    const int32_t beat = beat_divisions(e.top, e.bot);
    const int32_t this_beat = at / beat;
    e.beam_count = e.rest ? 0 : beams_of(e.length);
    if (e.beam_count == 0 || this_beat != group_beat) flush();
    if (e.beam_count > 0) {
      group.push_back(i);
      group_beat = this_beat;
    }
    at += e.duration;
  }
  flush();
}

// Triplets as 3:2 tuplets: a bracket over each run of triplet lengths that fills a quarter (an
// eighth while it holds only sixteenths), or over what the run holds when it ends sooner.
void mark_tuplets(std::vector<Event>& events, const Measure& m) {
  std::size_t first = m.end;
  int32_t filled = 0;
  bool eighths = false;
  auto close = [&](std::size_t last) {
    if (first != m.end) {
      events[first].tuplet_start = true;
      events[last].tuplet_stop = true;
    }
    first = m.end;
    filled = 0;
    eighths = false;
  };
  for (std::size_t i = m.first; i < m.end; ++i) {
    const Event& e = events[i];
    if (!is_triplet(e.length)) {
      if (first != m.end) close(i - 1);
      continue;
    }
    if (first == m.end) first = i;
    filled += e.duration;
    eighths = eighths || e.length == 12;
    if (filled % (eighths ? kScoreDivisions : kScoreDivisions / 2) == 0) close(i);
  }
  if (first != m.end) close(m.end - 1);
}

// ---- Writing.

// Appends the parts of the document, numbers in decimal, with no string made on the way.
class Writer {
public:
  explicit Writer(std::string& out) : out_(out) {}

  template <typename... Parts>
  void add(const Parts&... parts) {
    (put(parts), ...);
  }

  void attributes(bool first, const Event& e, int clef_line, bool key, bool time) {
    add("      <attributes>\n");
    if (first) add("        <divisions>", kScoreDivisions, "</divisions>\n");
    if (key)
      add("        <key><fifths>", key_of(static_cast<int16_t>(e.key)).fifths, "</fifths></key>\n");
    if (time) {
      if (e.measure_length > 0 && time_is_valid(e.top, e.bot))
        add("        <time><beats>", e.top, "</beats><beat-type>", e.bot, "</beat-type></time>\n");
      else
        add("        <time print-object=\"no\"><senza-misura/></time>\n");
    }
    if (first)
      add(std::string_view(clef_line == 4 ? "        <clef><sign>F</sign><line>4</line></clef>\n"
                                          : "        <clef><sign>G</sign><line>2</line></clef>\n"));
    add("      </attributes>\n");
  }

  void tempo(const Event& e) {
    add("      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
        "</beat-unit><per-minute>",
        e.tempo, "</per-minute></metronome></direction-type><sound tempo=\"",
        std::string_view(number(e.played_tempo)), "\"/></direction>\n");
  }

  void sound_tempo(const Event& e) {
    add("      <sound tempo=\"", number(e.sound_tempo), "\"/>\n");
  }

  void dynamics(const Event& e) {
    // MusicXML's dynamics are a percentage of a forte's velocity, 90; the image plays every note
    // at velocity 127 and sets the loudness with the volume, 0 to 100 of 127.
    add("      <sound dynamics=\"", number(e.volume * 127.0 / 90.0), "\"/>\n");
  }

  void note(const Event& e, std::size_t part) {
    add("      <note id=\"t", static_cast<int>(part), "n", e.n, "\"");
    if (e.release != 0) add(" release=\"-", e.release, "\"");
    add(">\n");
    if (e.rest) {
      add("        <rest/>\n");
    } else {
      add("        <pitch><step>", kStepName[e.spelling.step], "</step>");
      if (e.spelling.alter != 0) add("<alter>", e.spelling.alter, "</alter>");
      add("<octave>", e.spelling.octave, "</octave></pitch>\n");
    }
    add("        <duration>", e.duration, "</duration>\n");
    if (e.tie_stop) add("        <tie type=\"stop\"/>\n");
    if (e.tie_start) add("        <tie type=\"start\"/>\n");
    add("        <voice>1</voice>\n        <type>", std::string_view(type_of(e.length)),
        "</type>\n");
    for (int d = 0; d < e.dots; ++d)
      add("        <dot/>\n");
    if (e.accidental != nullptr)
      add("        <accidental>", std::string_view(e.accidental), "</accidental>\n");
    if (is_triplet(e.length))
      add("        <time-modification><actual-notes>3</actual-notes><normal-notes>2"
          "</normal-notes></time-modification>\n");
    for (int level = 1; level <= e.beam_count; ++level)
      if (e.beam[level - 1] != nullptr)
        add("        <beam number=\"", level, "\">", std::string_view(e.beam[level - 1]),
            "</beam>\n");
    notations(e);
    add("      </note>\n");
  }

private:
  template <std::size_t N>
  void put(const char (&text)[N]) {
    out_.append(text, N - 1);
  }
  void put(std::string_view text) { out_ += text; }
  void put(char c) { out_ += c; }
  void put(int value) {
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
  }

  void notations(const Event& e) {
    if (!(e.tie_stop || e.tie_start || e.slur_stop || e.slur_start || e.tuplet_start ||
          e.tuplet_stop || e.staccato || e.fermata))
      return;
    add("        <notations>");
    if (e.tie_stop) add("<tied type=\"stop\"/>");
    if (e.tie_start) add("<tied type=\"start\"/>");
    if (e.slur_stop) add("<slur type=\"stop\" number=\"1\"/>");
    if (e.slur_start) add("<slur type=\"start\" number=\"1\"/>");
    // A lone triplet note (an eighth tied into a triplet sixteenth, say) keeps its 3 without a
    // bracket over nothing else.
    if (e.tuplet_start)
      add(e.tuplet_stop ? "<tuplet type=\"start\" bracket=\"no\"/>"
                        : "<tuplet type=\"start\" bracket=\"yes\"/>");
    if (e.tuplet_stop) add("<tuplet type=\"stop\"/>");
    if (e.staccato) add("<articulations><staccato/></articulations>");
    if (e.fermata) add("<fermata type=\"upright\"/>");
    add("</notations>\n");
  }

  std::string& out_;
};

// The clef of a track's range: bass when most of its notes lie below middle C.
int clef_line(const std::vector<Event>& events) {
  int low = 0, high = 0;
  for (const Event& e : events)
    if (!e.rest) ++(e.midi < 60 ? low : high);
  return low > high ? 4 : 2;
}

// What a track's pickup lacks of a full measure, in divisions; 0 when its first measure is no
// pickup. The measure check takes a first measure that closes short at a blank (or at the
// track's end) as the pickup and reports nothing; one that fills or overruns the measure closes
// at its note, the overrun reported. So a first measure shorter than the measure in force
// where it closes is the pickup the check accepted, and any other first measure is not: one
// that a TS within it makes full or overrun (a TS also starts the count again) is written as it
// stands, though shorter than the measure it began with.
int32_t pickup_gap(const std::vector<Event>& events, const std::vector<Measure>& measures) {
  if (measures.size() < 2) return 0;
  const Measure& first = measures[0];
  return std::max<int32_t>(0, events[first.end - 1].measure_length - first.length);
}

// One part. Its measures are numbered as the first track's are, from 0 when that opens with a
// pickup, so that the parts' measures line up by number.
void write_part(std::string& out, const ScoreTrack& track, std::vector<Event>& events,
                std::size_t part, std::size_t measure_count, bool numbered_from_pickup) {
  const TuneProbe p(track.record);
  mark_ties_and_slurs(events, p);
  const std::vector<Measure> measures = measures_of(events, p);
  const int clef = clef_line(events);
  const int32_t pickup = pickup_gap(events, measures);
  Writer w(out);
  out += "  <part id=\"P" + std::to_string(part + 1) + "\">\n";
  const Event* last = nullptr;
  for (std::size_t mi = 0; mi < measure_count; ++mi) {
    const std::size_t shown = mi + (numbered_from_pickup ? 0 : 1);
    out += "    <measure number=\"" + std::to_string(shown) + "\"";
    if (part == 0) out += " id=\"m" + std::to_string(mi) + "\"";
    if (numbered_from_pickup && mi == 0) out += " implicit=\"yes\"";
    out += ">\n";
    if (mi >= measures.size()) {
      if (mi == 0) {
        const Event none{};
        w.attributes(true, none, clef, true, true);
      }
      out += "    </measure>\n";
      continue;
    }
    const Measure& m = measures[mi];
    mark_accidentals(events, m);
    mark_beams(events, m, mi == 0 ? pickup : 0);
    mark_tuplets(events, m);
    for (std::size_t i = m.first; i < m.end; ++i) {
      const Event& e = events[i];
      const bool key = last == nullptr || key_of(static_cast<int16_t>(last->key)).fifths !=
                                              key_of(static_cast<int16_t>(e.key)).fifths;
      const bool time = last == nullptr || last->top != e.top || last->bot != e.bot ||
                        (last->measure_length == 0) != (e.measure_length == 0);
      if (key || time) w.attributes(last == nullptr, e, clef, key, time);
      // Every track plays at the first track's tempos, the only ones the image holds.
      if (part == 0 && (last == nullptr || last->tempo != e.tempo)) w.tempo(e);
      if (part == 0 &&
          (last != nullptr ? last->sound_tempo != e.sound_tempo : e.sound_tempo != e.played_tempo))
        w.sound_tempo(e);
      if (last == nullptr || last->volume != e.volume) w.dynamics(e);
      w.note(e, part);
      last = &e;
    }
    out += "    </measure>\n";
  }
  out += "  </part>\n";
}

} // namespace

Score score_tracks(const char* text) {
  // A new instance decodes its default text and then the first track of this one before the
  // check; the check decodes every track again, and what those two decodes leave (the key,
  // time signature and hold of the first track) it sets again, so the record is as the image
  // finds it without them, the debug switch that D toggles aside, which the score does not read.
  Tune record = pristine;
  control::new_record(record);
  Score score;
  score.check = control::check_every_track(record, text);
  std::vector<ScoreTrack>& tracks = score.tracks;
  for (const char* track = text;;) {
    const char* bar = std::strchr(track, '|');
    ScoreTrack& t = tracks.emplace_back();
    t.start = static_cast<std::size_t>(track - text);
    t.end = bar != nullptr ? static_cast<std::size_t>(bar - text) : std::strlen(text);
    Listener listener(t, record, track);
    (void)tune::decode_observed(record, track, listener);
    t.record = record;
    if (bar == nullptr) return score;
    track = bar + 1;
  }
}

int32_t measure_of(const ScoreTrack& track, int32_t offset) {
  const auto after = std::upper_bound(track.note_offset.begin(), track.note_offset.end(), offset);
  if (after == track.note_offset.begin()) return 0;
  return TuneProbe(track.record)
      .TuneMeasure(static_cast<int>(after - track.note_offset.begin() - 1));
}

std::string score_musicxml(std::span<const ScoreTrack> tracks, std::string_view title) {
  // About 300 bytes a note event: the document is written once, into one buffer.
  std::size_t events = 0;
  for (const ScoreTrack& t : tracks)
    events += static_cast<std::size_t>(t.record.TuneQNoteNum());
  std::string out;
  out.reserve(2048 + 320 * events);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
         "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
         "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
         "<score-partwise version=\"4.0\">\n";
  if (!title.empty()) {
    out += "  <work><work-title>";
    escape(out, title);
    out += "</work-title></work>\n";
  }
  out += "  <identification><encoding><software>Melodi</software>"
         "</encoding></identification>\n  <part-list>\n";
  std::size_t measure_count = 1;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const TuneProbe p(tracks[i].record);
    std::size_t count = 0;
    for (int n = 0; n <= p.TuneNoteNum(); ++n)
      if (n == 0 || p.TuneMeasure(n) != p.TuneMeasure(n - 1)) ++count;
    measure_count = std::max(measure_count, count);
    const std::string id = "P" + std::to_string(i + 1);
    out += "    <score-part id=\"" + id + "\"><part-name" +
           (tracks.size() == 1 ? " print-object=\"no\"" : "") + ">Track " + std::to_string(i + 1) +
           "</part-name></score-part>\n";
  }
  out += "  </part-list>\n";
  std::vector<std::vector<Event>> parts;
  for (const ScoreTrack& t : tracks)
    parts.push_back(events_of(t));
  const bool from_pickup =
      !tracks.empty() &&
      pickup_gap(parts[0], measures_of(parts[0], TuneProbe(tracks[0].record))) > 0;
  for (std::size_t i = 0; i < tracks.size(); ++i)
    write_part(out, tracks[i], parts[i], i, measure_count, from_pickup);
  out += "</score-partwise>\n";
  return out;
}

} // namespace melodi::view
