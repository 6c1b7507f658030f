// The text session decodes a tune once per use: the control's own decodes, and one observed
// decode of each track for what the page shows of it, no more.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "tests/tune/decode_util.h"
#include "tune/observer.h"
#include "view/text_session.h"

namespace {

using melodi::test::DecodeCounter;
using melodi::tune::DecodeWatch;
using melodi::view::TextSession;

// The control's own decodes of a text of this many tracks whose image fits the first buffer:
// a new instance's two (its default text, then the text's first track), the track check's
// one a track, the image builder's one a track, and Play's one.
int control_decodes(int tracks) {
  return 2 + tracks + tracks + 1;
}

struct Row {
  const char* text;
  int tracks;
};

TEST(TextSession, DecodesEachTrackOnceBesidesTheControl) {
  const Row rows[] = {
      {"T120 O4 c d e f", 1},
      {"TS4/4 O4 c d e f | TS4/4 O3 g a b c+", 2},
      {"c | d | e", 3},
  };
  for (const Row& row : rows) {
    auto session = std::make_unique<TextSession>();
    DecodeCounter counter;
    {
      const DecodeWatch watch(counter);
      ASSERT_TRUE(session->set_text(row.text, std::strlen(row.text), {}));
    }
    ASSERT_EQ(session->error, 0) << row.text;
    ASSERT_EQ(static_cast<int>(session->tracks.size()), row.tracks);
    EXPECT_EQ(counter.decodes, control_decodes(row.tracks) + row.tracks) << row.text;

    DecodeCounter again;
    {
      const DecodeWatch watch(again);
      session->adjust({2, 10});
    }
    EXPECT_EQ(session->refused, 0);
    EXPECT_EQ(again.decodes, control_decodes(row.tracks) + row.tracks) << row.text;
  }
}

// midi_image makes the session's image, byte for byte, with only the decodes of the control's
// check and image (a new instance's two, the check's and the builder's one a track); none for
// a text with a track without notes, or one whose image fits no buffer.
TEST(TextSession, MidiImageIsTheSessionsImageAlone) {
  std::string too_big = "c d "; // five tracks of 500 notes: an image of more than 32,768 bytes
  for (int n = 0; n < 249; ++n)
    too_big += "c d ";
  too_big = too_big + "|" + too_big + "|" + too_big + "|" + too_big + "|" + too_big;
  const struct {
    const char* text;
    int tracks;
    bool image;
  } rows[] = {
      {"T120 O4 c d e f", 1, true},
      {"TS4/4 O4 c d e f | TS4/4 O3 g a b c+", 2, true},
      {"c || e", 3, false},
      {too_big.c_str(), 5, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.text).substr(0, 40));
    auto session = std::make_unique<TextSession>();
    ASSERT_TRUE(session->set_text(row.text, std::strlen(row.text), {}));
    auto image = std::make_unique<std::array<char, 32768>>();
    const int32_t size = melodi::view::midi_image(row.text, *image);
    ASSERT_EQ(session->error == 0, row.image);
    if (!row.image) {
      EXPECT_EQ(size, -1);
      continue;
    }
    ASSERT_EQ(size, session->image_size);
    EXPECT_EQ(std::memcmp(image->data(), session->image.data(), static_cast<std::size_t>(size)), 0);
    DecodeCounter counter;
    {
      const DecodeWatch watch(counter);
      (void)melodi::view::midi_image(row.text, *image);
    }
    EXPECT_EQ(counter.decodes, control_decodes(row.tracks) - 1); // no decode for Play
  }
}

} // namespace
