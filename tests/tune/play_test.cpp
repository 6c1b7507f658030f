// The speaker player's calls to the sound driver, read from the recording backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/call_log.h"
#include "tests/tune/decode_util.h"

namespace melodi::test {
namespace {

using sound::SoundCall;
using Calls = std::vector<SoundCall>;

// The fourth argument of SetVoiceAccent. Normal and staccato leave a gap at the end of a note and
// legato leaves none, so legato can join the pieces of one long note.
constexpr int kNormal = 0, kLegato = 1, kStaccato = 2;

SoundCall Accent(int tempo, int mode) {
  return {"SetVoiceAccent", {1, tempo, 255, mode, 0}};
}
// The length is the divisor of a whole note, 4 for a quarter. The note is the record's pitch less
// 11, so O3 c is 36 - 11 = 25; a rest is sent as 0.
SoundCall Note(int note, int length) {
  return {"SetVoiceNote", {1, note, length, 1}};
}

// Everything TunePlay queues for a tune of note_count notes, around the notes' own calls.
Calls Played(int note_count, int first_tempo, const Calls& notes) {
  // The queue is sized before anything is put in it. The opening accent is followed by the first
  // note's own accent, even when both are the same.
  Calls calls = {{"CloseSound", {}},
                 {"OpenSound", {}},
                 {"SetVoiceQueueSize", {1, 18 * note_count}},
                 Accent(first_tempo, kNormal)};
  calls.insert(calls.end(), notes.begin(), notes.end());
  // Two quarter rests follow the last note, and StartSound comes once the whole queue is filled.
  calls.insert(calls.end(),
               {Note(0, 4), Note(0, 4), {"SetVoiceThreshold", {1, 1}}, {"StartSound", {}}});
  return calls;
}

class PlayTest : public ::testing::Test {
protected:
  // Declared before installed, which is built from it: members are built in this order and
  // destroyed in reverse.
  sound::CallLog log;
  sound::Installation installed{log};
};

struct PlayCase {
  const char* name;
  const char* text; // after "T120 O3 L4 "
  // Counts note events, not pieces: "H4 c4.h" plays as five notes but sizes the queue for one, 18
  // bytes.
  int note_count;
  Calls notes;
};

TEST_F(PlayTest, QueuesNotesPiecesAndAccents) {
  // A dotted or held note is split into pieces, legato up to the last, which takes the note's own
  // mode: c4.' is a legato quarter, then a staccato eighth. After the first note, an accent is
  // queued where the mode or tempo changes, or again at the start of a split note, as in "ct c.
  // d".
  const PlayCase cases[] = {
      {"one quarter", "c", 1, {Accent(120, kNormal), Note(25, 4)}},
      {"dotted quarter",
       "c.",
       1,
       {Accent(120, kLegato), Note(25, 4), Accent(120, kNormal), Note(25, 8)}},
      {"double-dotted eighth",
       "c8..",
       1,
       {Accent(120, kLegato), Note(25, 8), Note(25, 16), Accent(120, kNormal), Note(25, 32)}},
      {"held with hold 2",
       "H2 c4h",
       1,
       {Accent(120, kLegato), Note(25, 4), Accent(120, kNormal), Note(25, 4)}},
      {"held with hold 0 plays plain", "H3 c4h", 1, {Accent(120, kNormal), Note(25, 4)}},
      {"held double-dotted, hold 1",
       "H1 c4..h",
       1,
       {Accent(120, kLegato), Note(25, 4), Note(25, 4), Accent(120, kNormal), Note(25, 16)}},
      {"held dotted, hold 4: five pieces",
       "H4 c4.h",
       1,
       {Accent(120, kLegato), Note(25, 4), Note(25, 4), Note(25, 4), Note(25, 4),
        Accent(120, kNormal), Note(25, 8)}},
      {"dotted rest",
       "P4.",
       1,
       {Accent(120, kLegato), Note(0, 4), Accent(120, kNormal), Note(0, 8)}},
      {"tempo change between plain notes",
       "c T100 d e",
       3,
       {Accent(120, kNormal), Note(25, 4), Accent(100, kNormal), Note(27, 4), Note(29, 4)}},
      {"staccato then normal",
       "c' d",
       2,
       {Accent(120, kStaccato), Note(25, 4), Accent(120, kNormal), Note(27, 4)}},
      {"dotted staccato ends in its own mode",
       "c4.'",
       1,
       {Accent(120, kLegato), Note(25, 4), Accent(120, kStaccato), Note(25, 8)}},
      {"tie is legato; the next note's change is queued by its last piece only",
       "ct c. d",
       3,
       {Accent(120, kLegato), Note(25, 4), Accent(120, kLegato), Note(25, 4), Accent(120, kNormal),
        Note(25, 8), Note(27, 4)}},
      {"octave 0 reaches below the driver's range",
       "O0 b c",
       2,
       {Accent(120, kNormal), Note(0, 4), Note(-11, 4)}},
      {"ten notes size the queue to 180 bytes",
       "c c c c c c c c c c",
       10,
       {Accent(120, kNormal), Note(25, 4), Note(25, 4), Note(25, 4), Note(25, 4), Note(25, 4),
        Note(25, 4), Note(25, 4), Note(25, 4), Note(25, 4), Note(25, 4)}},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log gathers calls across rows, so each row must start with an empty one.
    log.calls.clear();
    const Tune tune = Decoded(std::string("T120 O3 L4 ") + c.text);
    // -1 is the result of a tune that was started; a refused one gives 0.
    EXPECT_EQ(tune.TunePlay(), -1);
    EXPECT_EQ(log.calls, Played(c.note_count, 120, c.notes));
  }
}

TEST_F(PlayTest, AppliesTranspositionAndTempoChange) {
  Tune tune = Decoded("T120 O3 L4 c T140 d");
  // The result is the octave of the new key, not a success flag: (0 + 36 + 12) / 12 - 3 = 1.
  ASSERT_EQ(tune.TuneTranspose(12), 1);
  // The result is the new first tempo, 120 - 20. The same change applies to the later 140, which
  // plays at 120.
  ASSERT_EQ(tune.TuneChangeTempo(-20), 100);
  EXPECT_EQ(tune.TunePlay(), -1);
  EXPECT_EQ(log.calls,
            Played(2, 100, {Accent(100, kNormal), Note(37, 4), Accent(120, kNormal), Note(39, 4)}));
  EXPECT_EQ(TuneProbe(tune).TuneNoteDelta(), 12) << "playing changes nothing in the record";
}

TEST_F(PlayTest, RefusesWhenTheDriverCannotBeHadOrSized) {
  const Tune tune = Decoded("T120 O3 L4 c d");
  log.answers.open_sound = -1;
  EXPECT_EQ(tune.TunePlay(), 0);
  // With no driver opened, nothing is sized or queued.
  EXPECT_EQ(log.calls, (Calls{{"CloseSound", {}}, {"OpenSound", {}}}));

  log.calls.clear();
  log.answers.open_sound = 1;
  // Calls count from 0 here: CloseSound is 0, OpenSound 1 and SetVoiceQueueSize 2.
  log.call_fault.fail_at(2); // the call after OpenSound
  log.fail_result = sound::kActive;
  EXPECT_EQ(tune.TunePlay(), 0);
  // Two notes ask for 2 * 18 = 36 bytes. The list ends at the failed call, so no note is queued
  // and StartSound is not reached.
  EXPECT_EQ(log.calls,
            (Calls{{"CloseSound", {}}, {"OpenSound", {}}, {"SetVoiceQueueSize", {1, 36}}}));
}

TEST_F(PlayTest, StopSilencesTheDriver) {
  const Tune tune = Decoded("c");
  tune.TuneStopPlay();
  EXPECT_EQ(log.calls, (Calls{{"StopSound", {}}}));
}

// The arguments follow the name in the same array, not in a nested one, and a call without
// arguments leaves the name alone.
TEST(SoundCallJson, IsOneArrayOfNameAndArguments) {
  EXPECT_EQ(sound::to_json(Accent(120, kNormal)), R"(["SetVoiceAccent",1,120,255,0,0])");
  EXPECT_EQ(sound::to_json({"StartSound", {}}), R"(["StartSound"])");
  EXPECT_EQ(sound::to_json(Note(-11, 4)), R"(["SetVoiceNote",1,-11,4,1])");
}

} // namespace
} // namespace melodi::test
