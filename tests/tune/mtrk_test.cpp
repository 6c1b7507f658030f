// The track builder: the bytes of whole track chunks worked out from the tune, the room it
// needs, and the diagnostic of a note event that takes no time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/user_fake.h"
#include "tests/tools/bytes.h"
#include "tests/tune/decode_util.h"
#include "tune/tune.h"

namespace {

using melodi::test::Bytes;
using melodi::test::BytesOf;
using melodi::test::Decoded;
using melodi::test::Hex;
using melodi::test::ToHex;
using melodi::test::UserFake;

constexpr int16_t kDivision = 96;
constexpr int kSlack = 16; // bytes after the room, which must stay unwritten
constexpr char kUnwritten = char(0xEE);

struct Built {
  int16_t result;
  Bytes chunk; // the chunk's bytes, when it was built
  bool wrote_past_room;
};

Built Build(const Tune& tune, int16_t tempo_info, int16_t room, int16_t division = kDivision) {
  std::vector<char> buff(static_cast<std::size_t>(room) + kSlack, kUnwritten);
  int16_t result = tune.TuneGetMTrk(division, tempo_info, buff.data(), room);
  bool past = false;
  for (std::size_t n = static_cast<std::size_t>(room); n < buff.size(); ++n)
    past |= buff[n] != kUnwritten;
  Bytes chunk = result > 0 ? BytesOf(buff.data(), static_cast<std::size_t>(result)) : Bytes{};
  return {result, chunk, past};
}

// The start of a first track for 4/4, T120 and volume 100.
const std::string kFirstStart = "00 FF 7F 03 00 00 41 00 FF 58 04 04 02 18 08 00 FF 51 03 07 A1 20 "
                                "00 C0 00 00 B0 07 7F 00 CC 00 00 BC 07 7F ";
const std::string kOtherStart = "00 FF 7F 03 00 00 41 ";

// "MTrk", the length of what follows, then the events.
std::string Chunk(const std::string& events) {
  Bytes body = Hex(events);
  uint32_t n = static_cast<uint32_t>(body.size());
  Bytes head = {0x4D,      0x54, 0x72, 0x6B, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                uint8_t(n)};
  head.insert(head.end(), body.begin(), body.end());
  return ToHex(head);
}

struct TrackRow {
  const char* name;
  const char* tune;
  int16_t tempo_info;
  std::string events; // after the start events
};

TEST(TuneGetMTrk, BuildsTheTrackOfTheTune) {
  const TrackRow rows[] = {
      {"one quarter note", "T120 c", 1,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 0C FF 2F 00"},
      {"two notes: the tail delays the second", "T120 c d", 1,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 "
       "0C 90 3E 7F 00 9C 3E 7F 54 90 3E 00 00 9C 3E 00 0C FF 2F 00"},
      {"a rest adds to the tail", "T120 c P e", 1,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 "
       "6C 90 40 7F 00 9C 40 7F 54 90 40 00 00 9C 40 00 0C FF 2F 00"},
      {"a tied pair sounds as one note", "T120 ct c", 1,
       "00 90 3C 7F 00 9C 3C 7F 81 34 90 3C 00 00 9C 3C 00 0C FF 2F 00"},
      {"a legato run of equal notes", "T120 ML c c c", 1,
       "00 90 3C 7F 00 9C 3C 7F 82 20 90 3C 00 00 9C 3C 00 00 FF 2F 00"},
      {"legato different notes leave no gap", "T120 ML c d", 1,
       "00 90 3C 7F 00 9C 3C 7F 60 90 3C 00 00 9C 3C 00 "
       "00 90 3E 7F 00 9C 3E 7F 60 90 3E 00 00 9C 3E 00 00 FF 2F 00"},
      {"equal sixty-fourths join: no tail", "T120 c64 c64", 1,
       "00 90 3C 7F 00 9C 3C 7F 0C 90 3C 00 00 9C 3C 00 00 FF 2F 00"},
      {"staccato sixty-fourths stay apart", "T120 MS c64 c64", 1,
       "00 90 3C 7F 00 9C 3C 7F 04 90 3C 00 00 9C 3C 00 "
       "02 90 3C 7F 00 9C 3C 7F 04 90 3C 00 00 9C 3C 00 02 FF 2F 00"},
      {"a double-dotted sixty-fourth loses its half tick", "T120 c64..", 1,
       "00 90 3C 7F 00 9C 3C 7F 09 90 3C 00 00 9C 3C 00 01 FF 2F 00"},
      {"a held quarter with H2: 192 ticks, tail of the quarter", "T120 H2 ch", 1,
       "00 90 3C 7F 00 9C 3C 7F 81 34 90 3C 00 00 9C 3C 00 0C FF 2F 00"},
      {"a dotted staccato half", "T120 c2.'", 1,
       "00 90 3C 7F 00 9C 3C 7F 81 34 90 3C 00 00 9C 3C 00 6C FF 2F 00"},
      {"a tempo change after the last note off", "T120 c T60 d", 1,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 00 FF 51 03 0F 42 40 "
       "0C 90 3E 7F 00 9C 3E 7F 54 90 3E 00 00 9C 3E 00 0C FF 2F 00"},
      {"a rest before a tempo change keeps its time", "T120 c P T60 d", 1,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 00 FF 51 03 0F 42 40 "
       "6C 90 3E 7F 00 9C 3E 7F 54 90 3E 00 00 9C 3E 00 0C FF 2F 00"},
      {"a volume change on both channels", "T120 c V50 d", 1,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 00 B0 07 40 00 BC 07 40 "
       "0C 90 3E 7F 00 9C 3E 7F 54 90 3E 00 00 9C 3E 00 0C FF 2F 00"},
      {"a tempo change inside a joined note", "T120 ct T60 c", 1,
       "00 90 3C 7F 00 9C 3C 7F 00 FF 51 03 0F 42 40 81 34 90 3C 00 00 9C 3C 00 0C FF 2F 00"},
      {"other tracks: volume changes, no tempo changes", "T120 c T60 V50 d", 0,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 00 B0 07 40 00 BC 07 40 "
       "0C 90 3E 7F 00 9C 3E 7F 54 90 3E 00 00 9C 3E 00 0C FF 2F 00"},
      {"trailing rests end the track", "T120 c P2", 1,
       "00 90 3C 7F 00 9C 3C 7F 54 90 3C 00 00 9C 3C 00 81 4C FF 2F 00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Built built = Build(Decoded(row.tune), row.tempo_info, 1024);
    std::string start = row.tempo_info ? kFirstStart : kOtherStart;
    EXPECT_EQ(ToHex(built.chunk), Chunk(start + row.events));
    EXPECT_EQ(built.result, static_cast<int16_t>(built.chunk.size()));
  }
}

struct StartRow {
  const char* tune;
  const char* expected; // time signature, tempo and volume bytes
};

// Time signature, first tempo and volume as the first track's start events carry them.
TEST(TuneGetMTrk, StartsTheFirstTrackWithTheTuneSettings) {
  const StartRow rows[] = {
      {"T120 c", "04 02 07 A1 20 7F"},       {"c", "04 02 03 D0 90 7F"},
      {"T0 c", "04 02 FF FF FF 7F"},         {"T c", "04 02 FF FF FF 7F"},
      {"T2 c", "04 02 FF FF FF 7F"},         {"TS3/8 T60 c", "03 03 0F 42 40 7F"},
      {"TS6/3 T120 c", "06 00 07 A1 20 7F"}, {"V99 T120 c", "04 02 07 A1 20 7E"},
      {"V50 T120 c", "04 02 07 A1 20 40"},   {"V10 T120 c", "04 02 07 A1 20 0C"},
      {"V1 T120 c", "04 02 07 A1 20 01"},    {"V0 T120 c", "04 02 07 A1 20 00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tune);
    Built built = Build(Decoded(row.tune), 1, 1024);
    ASSERT_GT(built.chunk.size(), 44u);
    const Bytes& c = built.chunk;
    Bytes got = {c[19], c[20], c[27], c[28], c[29], c[36]};
    EXPECT_EQ(ToHex(got), row.expected);
    EXPECT_EQ(c[43], c[36]) << "channel 13 gets the same volume";
  }
}

// An empty tune takes its first tempo and volume from whatever the record's first note event
// holds: here those of an earlier decode.
TEST(TuneGetMTrk, BuildsTheEmptyTracks) {
  Tune tune = Decoded("T60 V50 c");
  tune.TuneDecode("", nullptr);
  Built first = Build(tune, 1, 1024);
  EXPECT_EQ(first.result, 48);
  EXPECT_EQ(ToHex(first.chunk), Chunk("00 FF 7F 03 00 00 41 00 FF 58 04 04 02 18 08 "
                                      "00 FF 51 03 0F 42 40 00 C0 00 00 B0 07 40 00 CC 00 "
                                      "00 BC 07 40 00 FF 2F 00"));
  Built other = Build(tune, 0, 1024);
  EXPECT_EQ(ToHex(other.chunk), "4D 54 72 6B 00 00 00 0B 00 FF 7F 03 00 00 41 00 FF 2F 00");
}

TEST(TuneGetMTrk, AsksFiftyTwoBytesOfRoomForAnyChunk) {
  Tune tune = Decoded("");
  for (int16_t tempo_info : {int16_t{0}, int16_t{1}}) {
    SCOPED_TRACE(tempo_info);
    for (int16_t room : {int16_t{0}, int16_t{7}, int16_t{8}, int16_t{16}, int16_t{51}}) {
      Built built = Build(tune, tempo_info, room);
      EXPECT_EQ(built.result, -1) << room;
      EXPECT_FALSE(built.wrote_past_room) << room;
    }
  }
  EXPECT_EQ(Build(tune, 0, 52).result, 19);
}

// Short of room anywhere in the notes, the result is -1 and nothing lands past the room. The
// End of Track, 4 bytes here, reserves 6, so the chunk fits from 2 bytes more than its size on.
TEST(TuneGetMTrk, FailsWholeWhenTheRoomRunsOut) {
  Tune tune = Decoded("T120 c d V50 e T60 f ct c P g64 a2. b");
  Built full = Build(tune, 1, 4096);
  ASSERT_GT(full.result, 52);
  for (int16_t room = 0; room < full.result + 20; ++room) {
    Built built = Build(tune, 1, room);
    ASSERT_FALSE(built.wrote_past_room) << room;
    if (room < full.result + 2) {
      ASSERT_EQ(built.result, -1) << room;
    } else {
      ASSERT_EQ(built.chunk, full.chunk) << room;
    }
  }
}

// The room bound takes any track whole, whatever its events ask: a tempo and a volume change
// at every note, notes held long, long runs of rests, the 500 note events of a full record.
TEST(TuneGetMTrk, TheRoomBoundAlwaysTakesTheTrack) {
  std::string changes = "H9 ";
  std::string rests = "T120 c ";
  std::string joined = "T120 ML ";
  for (int n = 0; n < 500; ++n) {
    changes += "T" + std::to_string(40 + n % 200) + " V" + std::to_string(n % 2 == 0 ? 10 : 90) +
               (n % 2 == 0 ? " c1h " : " d1h ");
    rests += n % 50 == 49 ? "e " : "P1 ";
    joined += "c1 ";
  }
  for (const std::string& text : {std::string(), std::string("c"), changes, rests, joined}) {
    SCOPED_TRACE(text.substr(0, 40));
    const Tune tune = Decoded(text);
    for (int16_t tempo_info : {int16_t{0}, int16_t{1}}) {
      const Built full = Build(tune, tempo_info, INT16_MAX - kSlack);
      const int32_t bound = tune.mtrk_room_bound();
      ASSERT_LE(bound, INT16_MAX);
      const Built bounded = Build(tune, tempo_info, static_cast<int16_t>(bound));
      EXPECT_GT(full.result, 0);
      EXPECT_EQ(bounded.chunk, full.chunk) << bound;
    }
  }
}

// With 8 ticks per quarter note a sixty-fourth note lasts no tick at all: it is reported in a
// message box, whatever the debug switch, and its time is not counted.
TEST(TuneGetMTrk, ReportsANoteEventOfNoTime) {
  UserFake user;
  Built built = Build(Decoded("c64 d"), 0, 1024, 8);
  ASSERT_EQ(user.boxes.size(), 1u);
  EXPECT_EQ(user.boxes[0].caption, "TUNE-(TuneGetMTrk)");
  EXPECT_EQ(user.boxes[0].text, "Unexpected state for MIDI note \nNote Number: 0\nlNOnL=0\n"
                                "lNOffL=0\nbNoteOn=0\nbThisEqNext=0");
  EXPECT_EQ(ToHex(built.chunk),
            Chunk(kOtherStart + "00 90 3E 7F 00 9C 3E 7F 07 90 3E 00 00 9C 3E 00 01 FF 2F 00"));
}

} // namespace
