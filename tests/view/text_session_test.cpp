// The text session decodes a tune once per use: the control's own decodes, and one observed
// decode of each track for what the page shows of it, no more.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

} // namespace
