// The MIDI event encoders: their bytes, their room reserve and the -1 they hand on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tools/bytes.h"
#include "tune/midi.h"

namespace {

using melodi::test::Bytes;
using melodi::test::BytesOf;
using melodi::test::Hex;
using melodi::test::ToHex;

// Filler that marks untouched bytes. A test that reads an event back through Written must expect
// no 0xEE in it, since reading stops there.
constexpr char kUnwritten = char(0xEE);
constexpr int16_t kBufferSize = 64;

using Encoder = std::function<int16_t(char* buff, int16_t size, int16_t at)>;

struct Encoded {
  int16_t result;
  Bytes bytes; // the whole buffer, with 16 bytes past its size
};

// Runs one encoder on a fresh buffer. The 16 extra bytes lie outside the size given to the encoder
// but inside the allocation, so a small overrun lands in owned memory and shows up in the returned
// bytes. A negative size counts as 0 for the allocation.
Encoded Encode(const Encoder& encode, int16_t size, int16_t at) {
  std::vector<char> buff(static_cast<std::size_t>(size > 0 ? size : 0) + 16, kUnwritten);
  int16_t result = encode(buff.data(), size, at);
  return {result, BytesOf(buff.data(), buff.size())};
}

// The buffer's bytes from `from` up to the first byte never written.
Bytes Written(const Encoded& e, int16_t from) {
  Bytes out;
  for (auto n = static_cast<std::size_t>(from); n < e.bytes.size() && e.bytes[n] != 0xEE; ++n)
    out.push_back(e.bytes[n]);
  return out;
}

struct EncoderRow {
  const char* name;
  Encoder encode;
  std::string bytes;
};

// Each note event is written twice, on channels 1 and 13 (status 90 and 9C), the second with delta
// 0 so that both fall on the same tick. A note ends with a Note On of velocity 0, not with a Note
// Off status.
TEST(MidiEncoders, WriteTheirEventBytes) {
  const EncoderRow rows[] = {
      {"sequencer-specific", [](char* b, int16_t s, int16_t i) { return MidiWinType(b, s, i, 0); },
       "00 FF 7F 03 00 00 41"},
      {"end of track", [](char* b, int16_t s, int16_t i) { return MidiMTrkEnd(b, s, i, 108); },
       "6C FF 2F 00"},
      {"note on", [](char* b, int16_t s, int16_t i) { return MidiNoteOn(b, s, i, 96, 60); },
       "60 90 3C 7F 00 9C 3C 7F"},
      {"note off", [](char* b, int16_t s, int16_t i) { return MidiNoteOff(b, s, i, 84, 60); },
       "54 90 3C 00 00 9C 3C 00"},
      {"volume ch13",
       [](char* b, int16_t s, int16_t i) { return MidiControlChangeVol(b, s, i, 0, 12, 127); },
       "00 BC 07 7F"},
      {"program ch1",
       [](char* b, int16_t s, int16_t i) { return MidiProgramChange(b, s, i, 0, 0, 0); },
       "00 C0 00"},
      {"note on, long delta",
       [](char* b, int16_t s, int16_t i) { return MidiNoteOn(b, s, i, 16384, 72); },
       "81 80 00 90 48 7F 00 9C 48 7F"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Position 3 instead of 0 shows that the encoder appends where it is told; the result is the
    // position just after the event, ready to pass to the next encoder.
    Encoded e = Encode(row.encode, kBufferSize, 3);
    Bytes expected = Hex(row.bytes);
    EXPECT_EQ(e.result, 3 + static_cast<int>(expected.size()));
    EXPECT_EQ(ToHex(Written(e, 3)), ToHex(expected));
    EXPECT_EQ(e.bytes[2], 0xEE) << "wrote before its position";
  }
}

struct TempoRow {
  int16_t tempo;
  const char* bytes; // the three data bytes
};

// The value is 60000000 / tempo in three bytes, high byte first: 120 gives 500000, or 07 A1 20.
// Tempo 4 gives 15000000, which still fits in 24 bits, while 3 would give 20000000, above the
// limit of 16777215.
TEST(MidiTempoEvent, WritesMicrosecondsPerQuarterNote) {
  const TempoRow rows[] = {
      {120, "07 A1 20"},
      {240, "03 D0 90"},
      {7, "82 CA 25"},
      {151, "06 10 27"},
      {4, "E4 E1 C0"},
      {32767, "00 07 27"},
      {60, "0F 42 40"},
      // Too slow for 24 bits, or no tempo at all: the slowest value there is.
      {3, "FF FF FF"},
      {2, "FF FF FF"},
      {1, "FF FF FF"},
      {0, "FF FF FF"},
      {-5, "FF FF FF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tempo);
    Encoded e =
        Encode([&](char* b, int16_t s, int16_t i) { return MidiTempoEvent(b, s, i, 0, row.tempo); },
               kBufferSize, 0);
    EXPECT_EQ(e.result, 7);
    EXPECT_EQ(ToHex(Written(e, 0)), "00 FF 51 03 " + std::string(row.bytes));
  }
}

// Single-precision rounding makes the value the integer quotient for every tempo but two.
TEST(MidiTempoEvent, IsTheIntegerQuotientSaveAtSevenAndOneFiftyOne) {
  // The loop starts at 4 because slower tempos give the fixed slowest value, not a quotient.
  for (int tempo = 4; tempo <= 32767; ++tempo) {
    Encoded e =
        Encode([&](char* b, int16_t s,
                   int16_t i) { return MidiTempoEvent(b, s, i, 0, static_cast<int16_t>(tempo)); },
               kBufferSize, 0);
    // The bytes are taken by index and not through Written, because a quotient may contain the
    // filler value: tempo 29556 gives 2030, or 00 07 EE.
    int32_t value = e.bytes[4] << 16 | e.bytes[5] << 8 | e.bytes[6];
    // 60000000 / 7 is 8571428.57, and floats of that size are whole numbers, so it rounds up to
    // 8571429. For 151 the quotient 397350.993 lies closer to 397351 than to the next float below,
    // 1/32 less.
    int32_t expected = 60000000 / tempo + (tempo == 7 || tempo == 151 ? 1 : 0);
    ASSERT_EQ(value, expected) << "tempo " << tempo;
  }
}

struct RoomRow {
  const char* name;
  // A note event has two delta times and two 3-byte messages, hence 2 * 3 + 2 * 3 = 12, although
  // with short deltas it takes 8.
  int16_t reserve; // fixed bytes plus 3 per delta time
  Encoder encode;
};

// Each encoder writes only when position + reserve fits, and then all of its event; -1 in
// gives -1 out with nothing written, whatever the room.
TEST(MidiEncoders, WriteAllOrNothingWithinTheirReserve) {
  const RoomRow rows[] = {
      {"sequencer-specific", 9,
       [](char* b, int16_t s, int16_t i) { return MidiWinType(b, s, i, 0); }},
      {"end of track", 6, [](char* b, int16_t s, int16_t i) { return MidiMTrkEnd(b, s, i, 0); }},
      {"tempo", 9, [](char* b, int16_t s, int16_t i) { return MidiTempoEvent(b, s, i, 0, 120); }},
      {"volume", 6,
       [](char* b, int16_t s, int16_t i) { return MidiControlChangeVol(b, s, i, 0, 0, 1); }},
      {"program", 5,
       [](char* b, int16_t s, int16_t i) { return MidiProgramChange(b, s, i, 0, 0, 0); }},
      {"note on", 12, [](char* b, int16_t s, int16_t i) { return MidiNoteOn(b, s, i, 0, 60); }},
      {"note off", 12, [](char* b, int16_t s, int16_t i) { return MidiNoteOff(b, s, i, 0, 60); }},
  };
  const int16_t at = 20;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // One byte less than the reserve must be refused, even though the event with its 1-byte delta
    // would fit.
    Encoded tight = Encode(row.encode, static_cast<int16_t>(at + row.reserve - 1), at);
    EXPECT_EQ(tight.result, -1);
    EXPECT_TRUE(Written(tight, 0).empty());
    Encoded fits = Encode(row.encode, static_cast<int16_t>(at + row.reserve), at);
    EXPECT_GT(fits.result, at);
    // The reserve is an upper bound for deltas of up to 3 bytes, so the end position may fall
    // short of it but not pass it.
    EXPECT_LE(fits.result, at + row.reserve);
    // Handing on -1 lets a caller chain encoders and test the last result; the buffer has ample
    // room here, so the refusal comes from the position alone.
    Encoded failed = Encode(row.encode, kBufferSize, -1);
    EXPECT_EQ(failed.result, -1);
    EXPECT_TRUE(Written(failed, 0).empty());
  }
}

TEST(MidiNoteOn, NeedsTwelveBytesOfRoom) {
  auto note = [](char* b, int16_t s, int16_t i) { return MidiNoteOn(b, s, i, 0, 60); };
  // 111 - 100 leaves 11 bytes and fails; 112 leaves 12 and succeeds, of which 8 are used.
  EXPECT_EQ(Encode(note, 111, 100).result, -1);
  EXPECT_EQ(Encode(note, 112, 100).result, 108);
}

// A delta time longer than the 3 bytes reserved is counted in full, so nothing is written past
// the buffer.
TEST(MidiEncoders, CountADeltaLongerThanTheReserve) {
  // 2097152 is 2 to the 21st, the first value that needs four 7-bit groups. With the 3 fixed bytes
  // the event takes 7, so size 6, which the plain reserve of 6 would have allowed, must fail.
  auto end = [](char* b, int16_t s, int16_t i) { return MidiMTrkEnd(b, s, i, 2097152); };
  EXPECT_EQ(Encode(end, 6, 0).result, -1);
  Encoded e = Encode(end, 7, 0);
  EXPECT_EQ(e.result, 7);
  EXPECT_EQ(ToHex(Written(e, 0)), "81 80 80 00 FF 2F 00");
}

// The rows stand on both sides of each change in length. All bytes but the last have the high bit
// set: 128 splits into the groups 1 and 0, giving 81 00. The largest value, 268435455, fills four
// groups of 7 bits.
TEST(VarLenNumOut, WritesSevenBitGroupsMostSignificantFirst) {
  const std::pair<int32_t, const char*> rows[] = {
      {0, "00"},
      {127, "7F"},
      {128, "81 00"},
      {16383, "FF 7F"},
      {16384, "81 80 00"},
      {2097151, "FF FF 7F"},
      {2097152, "81 80 80 00"},
      {268435455, "FF FF FF 7F"},
  };
  for (const auto& row : rows) {
    const int32_t value = row.first;
    const char* bytes = row.second;
    SCOPED_TRACE(value);
    // VarLenNumOut is given no buffer size and so cannot check the room; its caller has to do that
    // first.
    Encoded e = Encode([&](char* b, int16_t, int16_t i) { return VarLenNumOut(b, i, value); },
                       kBufferSize, 5);
    Bytes expected = Hex(bytes);
    EXPECT_EQ(e.result, 5 + static_cast<int>(expected.size()));
    EXPECT_EQ(ToHex(Written(e, 5)), ToHex(expected));
  }
}

TEST(IntelToMotorolaLong, ReversesTheBytes) {
  EXPECT_EQ(IntelToMotorolaLong(0x12345678), 0x78563412);
  EXPECT_EQ(IntelToMotorolaLong(0x28), 0x28000000);
  // Reversing twice must restore a negative number too, so the sign bit has to travel as an
  // ordinary bit.
  EXPECT_EQ(IntelToMotorolaLong(IntelToMotorolaLong(-2)), -2);
}

// A result of 0 is ambiguous: it is the true logarithm of 1 and also the answer for zero, negative
// numbers and values such as 12 that are not powers of two.
TEST(PwrOf2, GivesTheLogarithmOfPowersOfTwoOnly) {
  const std::pair<int8_t, int8_t> rows[] = {{2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6},
                                            {1, 0}, {3, 0}, {0, 0}, {-4, 0}, {12, 0}};
  for (const auto& [dd, log] : rows)
    EXPECT_EQ(PwrOf2(dd), log) << int{dd};
}

} // namespace
