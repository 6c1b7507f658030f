// The decoder's observer: every problem with its offset and every note event's offset, in the
// order the decode finds them, and a record that comes out as it does without an observer.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tune/observer.h"
#include "tune/probe.h"
#include "tune/tune.h"

namespace {

using melodi::tune::decode_observed;
using melodi::tune::DecodeObserver;

using Problems = std::vector<std::pair<int16_t, int32_t>>; // code, offset

class Recorder final : public DecodeObserver {
public:
  void problem(int16_t code, int32_t offset) override {
    problems.emplace_back(code, offset);
    events.push_back(std::to_string(code) + "@" + std::to_string(offset));
  }
  void note(int32_t offset) override {
    notes.push_back(offset);
    events.push_back("note@" + std::to_string(offset));
  }
  void measure(int16_t length) override { measures.push_back(length); }

  Problems problems;
  std::vector<int16_t> measures; // the measure length of each TS read
  std::vector<int32_t> notes;
  std::vector<std::string> events; // both, in the order told
};

// A record in a zero-filled block, so that two of them can be compared byte for byte.
struct Block {
  Block() {
    std::memset(bytes, 0, sizeof bytes);
    tune().TuneInit();
  }
  Tune& tune() { return *reinterpret_cast<Tune*>(bytes); }
  alignas(Tune) unsigned char bytes[sizeof(Tune)];
};

Recorder observed(const std::string& text) {
  Block block;
  Recorder recorder;
  decode_observed(block.tune(), text.c_str(), recorder);
  return recorder;
}

std::vector<int32_t> run_of_offsets(int32_t first, int count) {
  std::vector<int32_t> offsets;
  for (int k = 0; k < count; ++k)
    offsets.push_back(first + k);
  return offsets;
}

struct ObserverRow {
  const char* name;
  std::string text;
  Problems problems;
  std::vector<int32_t> notes;
};

// Offsets count from the start of the text: a note's problems 503 at the position just past its
// length and dots, 504 at its length, 510 at the first character after the blank that closed
// the measure badly.
TEST(DecodeObserver, EveryProblemAndEveryNoteAtItsOffset) {
  const ObserverRow rows[] = {
      {"empty", "", {}, {}},
      {"default tune", "T120 O3 L4", {}, {}},
      {"no time signature: each note overruns",
       "cdefg",
       {{503, 1}, {503, 2}, {503, 3}, {503, 4}, {503, 5}},
       {0, 1, 2, 3, 4}},
      {"commands, then a note without a measure",
       "M? O9 L5 c",
       {{505, 1}, {508, 5}, {504, 7}, {503, 10}},
       {9}},
      {"pickup, a bad measure, a bad length and two closing measures",
       "TS4/4 C2 cd ef gab c5 d",
       {{510, 19}, {504, 20}, {510, 22}, {510, 23}},
       {9, 10, 12, 13, 15, 16, 17, 19, 22}},
      {"a bad measure between good ones",
       "TS4/4 C2 cdef gab cdef",
       {{510, 18}},
       {9, 10, 11, 12, 14, 15, 16, 18, 19, 20, 21}},
      {"a tab ends the decode", "cd\tef", {{503, 1}, {503, 2}, {509, 2}}, {0, 1}},
      {"names of the other naming", "TS1/4 NS a r NN r", {{502, 9}, {501, 16}}, {9, 11, 16}},
      {"a double-dotted rest overruns, the end is short",
       "TS3/4 P2.. c",
       {{503, 10}, {510, 12}},
       {6, 11}},
      {"hold without a number", "H", {{504, 1}}, {}},
      {"octave below, then a note", "O-5 c", {{507, 3}, {503, 5}}, {4}},
      {"comments as bar lines",
       "TS4/4 C2 cdef<x>gf<y>edcc",
       {{510, 21}},
       {9, 10, 11, 12, 16, 17, 21, 22, 23, 24}},
      {"a full measure at a blank after C0", "TS4/4 C2 cdefC0 ", {{511, 16}}, {9, 10, 11, 12}},
      {"the second track is not read", "TS4/4 cdef|O9 c", {}, {6, 7, 8, 9}},
      {"the 501st note is refused",
       "TS1/4 " + std::string(501, 'c'),
       {{500, 506}},
       run_of_offsets(6, 500)},
      {"a rest after 500 notes is refused",
       "TS1/4 " + std::string(500, 'c') + "P",
       {{500, 506}},
       run_of_offsets(6, 500)},
      {"offsets past 32,767 in full",
       "TS1/4 " + std::string(40000, ' ') + "c5 A",
       {{504, 40007}, {509, 40009}},
       {40006}},
  };
  for (const ObserverRow& row : rows) {
    SCOPED_TRACE(row.name);
    Recorder recorder = observed(row.text);
    EXPECT_EQ(recorder.problems, row.problems);
    EXPECT_EQ(recorder.notes, row.notes);
  }
}

// A note event is told before the problems found in its name, length and measure.
// Each TS tells the measure length it gives, in 192nds; a lower number of 0 gives none.
TEST(DecodeObserver, TellsEveryTimeSignature) {
  const std::pair<const char*, std::vector<int16_t>> cases[] = {
      {"c d e", {}},
      {"TS3/4 c", {144}},
      {"TS6/8 c TS2/2 d", {144, 192}},
      {"TS4/0 c TS0/0 d", {0, 0}},
  };
  for (const auto& [text, lengths] : cases) {
    SCOPED_TRACE(text);
    Block block;
    Recorder recorder;
    melodi::tune::decode_observed(block.tune(), text, recorder);
    EXPECT_EQ(recorder.measures, lengths);
  }
}

TEST(DecodeObserver, TellsInTheOrderFound) {
  EXPECT_EQ(observed("cd5#").events,
            (std::vector<std::string>{"note@0", "503@1", "note@1", "504@2", "503@3", "509@3"}));
  EXPECT_EQ(observed("TS1/4 NS a").events, (std::vector<std::string>{"note@9", "502@9"}));
}

// The record an observed decode leaves is the one a plain decode leaves, byte for byte, also
// when an earlier decode left settings behind (debug traces, key, hold, time signature).
TEST(DecodeObserver, LeavesTheRecordAsAPlainDecodeDoes) {
  const std::string texts[] = {
      "",
      "cdefg",
      "M? O9 L5 c",
      "TS4/4 C2 cd ef gab c5 d",
      "D KD H2 TS3/4 NS O3 d4.'hc P8 r",
      "TS1/4 " + std::string(501, 'c'),
      "TS1/4 " + std::string(40000, ' ') + "c5 A",
  };
  for (const std::string& earlier : {std::string(), std::string("D KF# H4 TS6/8 O5")}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(earlier + " then " + text.substr(0, 40));
      Block plain;
      Block watched;
      plain.tune().TuneDecode(earlier.c_str(), nullptr);
      watched.tune().TuneDecode(earlier.c_str(), nullptr);
      Recorder recorder;
      const int16_t plain_result = plain.tune().TuneDecode(text.c_str(), nullptr);
      EXPECT_EQ(decode_observed(watched.tune(), text.c_str(), recorder), plain_result);
      EXPECT_EQ(std::memcmp(plain.bytes, watched.bytes, sizeof(Tune)), 0);
      // The record's information is the last problem told.
      int16_t offset = 0;
      const int16_t code = watched.tune().TuneGetInfoCode(&offset);
      if (recorder.problems.empty()) {
        EXPECT_EQ(code, 0);
      } else {
        EXPECT_EQ(code, recorder.problems.back().first);
        EXPECT_EQ(offset, std::min(recorder.problems.back().second, int32_t{32767}));
      }
      EXPECT_EQ(static_cast<int>(recorder.notes.size()), watched.tune().TuneQNoteNum());
    }
  }
}

// The observer hears of one decode only: the decodes after it, whether it returned or threw,
// tell nobody.
TEST(DecodeObserver, KnownForOneDecodeOnly) {
  Block block;
  Recorder recorder;
  decode_observed(block.tune(), "O9 c", recorder);
  block.tune().TuneDecode("M? cde", nullptr);
  EXPECT_EQ(recorder.problems, (Problems{{508, 2}, {503, 4}}));
  EXPECT_EQ(recorder.notes, (std::vector<int32_t>{3}));

  class Throws final : public DecodeObserver {
  public:
    void problem(int16_t, int32_t) override {
      ++told;
      throw std::runtime_error("no room");
    }
    void note(int32_t) override { ++told; }
    int told = 0;
  } throws;
  EXPECT_THROW(decode_observed(block.tune(), "c O9", throws), std::runtime_error);
  EXPECT_EQ(throws.told, 2);
  block.tune().TuneDecode("O9 cde", nullptr);
  EXPECT_EQ(throws.told, 2);
}

} // namespace
