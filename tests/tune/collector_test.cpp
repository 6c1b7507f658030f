// The collector: what one decode of a track finds, kept whole; every track of a text decoded
// once, in turn, on one record; and a watch that counts decodes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/tune/decode_util.h"
#include "tune/collector.h"
#include "tune/observer.h"
#include "tune/probe.h"
#include "tune/tune.h"

namespace {

using melodi::test::DecodeCounter;
using melodi::tune::collect;
using melodi::tune::collect_tracks;
using melodi::tune::DecodeWatch;
using melodi::tune::Findings;
using melodi::tune::TrackFindings;

using Offsets = std::vector<int32_t>;

Tune fresh_record() {
  Tune record(-1);
  record.TuneInit();
  return record;
}

TEST(Collector, KeepsEveryProblemNoteAndMeasureLength) {
  Tune record = fresh_record();
  Findings found;
  found.note_offset = {99}; // what it held before goes
  EXPECT_EQ(collect(record, "TS3/4 c2. d1 O9 e TS2/0 f", found), 0);
  EXPECT_EQ(found.problem_code, (Offsets{503, 508, 510, 503}));
  EXPECT_EQ(found.problem_offset, (Offsets{12, 15, 18, 25}));
  EXPECT_EQ(found.note_offset, (Offsets{6, 10, 16, 24}));
  EXPECT_EQ(found.measure_length, (Offsets{144, 0}));
  EXPECT_EQ(found.problem_count(), 4u);
  EXPECT_TRUE(found.time_signature());

  EXPECT_EQ(collect(record, "TS4/0 c d", found), 0);
  EXPECT_EQ(found.measure_length, (Offsets{0}));
  EXPECT_FALSE(found.time_signature()); // a lower number of 0 gives no measure length
  EXPECT_EQ(found.note_offset.size(), 2u);
}

// Each track starts after the '|' that ends the one before (a '|' in a comment too: the second
// track's comment runs on over it), carries the settings the track before left in the record
// (here the key of shape notes), and is seen by the visit with the record as its own decode
// left it.
TEST(Collector, DecodesEveryTrackOnceInTurnOnOneRecord) {
  const char text[] = "KD NS d | <a|b> NS d|";
  Tune record = fresh_record();
  std::vector<TrackFindings> tracks;
  std::vector<int> first_pitch;
  DecodeCounter counter;
  {
    const DecodeWatch watch(counter);
    collect_tracks(record, text, [&](TrackFindings& track, const Tune& after) {
      first_pitch.push_back(after.TuneQNoteNum() > 0 ? TuneProbe(after).TuneNote(0) : -1);
      tracks.push_back(std::move(track));
    });
  }
  EXPECT_EQ(counter.decodes, 4); // one a track, no more
  ASSERT_EQ(tracks.size(), 4u);
  const std::size_t starts[] = {0, 9, 13, 21};
  const std::size_t ends[] = {8, 12, 20, 21};
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    EXPECT_EQ(tracks[k].start, starts[k]) << k;
    EXPECT_EQ(tracks[k].end, ends[k]) << k;
  }
  EXPECT_EQ(first_pitch, (std::vector<int>{38, 38, 47, -1})); // do in D twice, then a letter b
  EXPECT_EQ(tracks[2].info_code, kInfoInvalidCharacter);      // the '>' after "b"
  EXPECT_EQ(tracks[2].info_offset, 1);
  EXPECT_EQ(tracks[2].found.problem_code, (Offsets{kInfoMeasureTooLong, kInfoInvalidCharacter}));
  EXPECT_EQ(tracks[2].found.problem_offset, (Offsets{1, 1})); // no TS: the b overruns
  EXPECT_EQ(tracks[0].found.note_offset, (Offsets{6}));
  EXPECT_EQ(tracks[1].found.note_offset, (Offsets{10}));
  EXPECT_TRUE(tracks[3].found.note_offset.empty()); // the empty track after the last '|'
}

// A watch hears every decode of the module, observed or not, and only while it lives.
TEST(Collector, AWatchCountsEveryDecodeWhileItLives) {
  Tune record = fresh_record();
  DecodeCounter counter;
  Findings found;
  {
    const DecodeWatch watch(counter);
    record.TuneDecode("cde", nullptr);
    (void)collect(record, "cde", found);
  }
  record.TuneDecode("cde", nullptr);
  EXPECT_EQ(counter.decodes, 2);
}

} // namespace
