// The trace stream: caption and body, limits, and the three flush kinds.
#include <gtest/gtest.h>

#include <string>

#include "support/winstream.h"
#include "tests/fakes/user_fake.h"

namespace {

using melodi::test::UserFake;

// Each test streams text and numbers into a winstream and ends with a wsCMD, which delivers or
// drops what was gathered and empties the stream. UserFake records the outcome, message boxes in
// boxes and window messages in sent. The first non-empty string after a flush becomes the caption;
// everything else goes to the body. kBox asks for a message box with no owner.
constexpr wsCMD kBox{0, 0};

TEST(Winstream, FirstTextIsTheCaptionAndNumbersGoToTheBody) {
  UserFake fake;
  winstream ws;
  // The number comes before the caption and still opens the body.
  ws << int16_t{-7} << "Caption"
     << "a=" << int32_t{70000} << ' ' << 'x' << "\n"
     << kBox;
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].caption, "Caption");
  EXPECT_EQ(fake.boxes[0].text, "-7a=70000 x\n");
  EXPECT_EQ(fake.boxes[0].owner, 0);
  EXPECT_EQ(fake.boxes[0].style, win::MB_TASKMODAL);
}

TEST(Winstream, EmptyTextLeavesTheCaptionWaiting) {
  UserFake fake;
  winstream ws;
  ws << ""
     << "Title"
     << "body" << kBox;
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].caption, "Title");
  EXPECT_EQ(fake.boxes[0].text, "body");
}

TEST(Winstream, FlushKinds) {
  struct Row {
    int16_t kind;
    win::HWND hwnd;
    size_t boxes;
    size_t sent;
  } rows[] = {{0, 0, 1, 0}, {3, 0, 1, 0}, {-1, 7, 1, 0}, {2, 7, 0, 0}, {1, 0, 0, 0}, {1, 9, 0, 1}};
  // Kinds 0, 3 and -1 show a box, kind 2 drops the text, and kind 1 sends it, but only when there
  // is a window.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    UserFake fake;
    winstream ws;
    ws << "Cap"
       << "text" << wsCMD{row.kind, row.hwnd};
    EXPECT_EQ(fake.boxes.size(), row.boxes);
    ASSERT_EQ(fake.sent.size(), row.sent);
    if (row.sent == 1) {
      EXPECT_EQ(fake.sent[0].hwnd, row.hwnd);
      EXPECT_EQ(fake.sent[0].msg, win::WM_SETTEXT);
      EXPECT_EQ(fake.sent[0].wparam, 0);
      // Only the body is sent, without the caption "Cap".
      EXPECT_EQ(fake.sent[0].text, "text");
    }
    // Whatever the kind, the stream starts empty again: the next text is a caption.
    ws << "Next"
       << "after" << kBox;
    // The box for "Next" comes on top of any the row itself made.
    ASSERT_EQ(fake.boxes.size(), row.boxes + 1);
    EXPECT_EQ(fake.boxes.back().caption, "Next");
    EXPECT_EQ(fake.boxes.back().text, "after");
  }
}

TEST(Winstream, FlushOfAnEmptyStreamShowsAnEmptyBox) {
  UserFake fake;
  winstream ws;
  ws << kBox;
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].caption, "");
  EXPECT_EQ(fake.boxes[0].text, "");
}

TEST(Winstream, BodyHoldsExactly999Characters) {
  UserFake fake;
  winstream ws;
  const std::string first(998, 'a');
  // After 998 characters one place is left: "bcd" is cut to "b", and the numbers and 'z' after it
  // are dropped.
  ws << "C" << first.c_str() << "bcd" << int16_t{12345} << 'z' << int32_t{-1} << kBox;
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].text, first + "b");

  ws << "C" << std::string(999, 'q').c_str() << kBox;
  EXPECT_EQ(fake.boxes[1].text, std::string(999, 'q'));
}

TEST(Winstream, NumbersAndCharactersStopAtTheBodyLimit) {
  UserFake fake;
  winstream ws;
  ws << "C";
  // Six characters a round make 1800 in all; 999 is 166 rounds and 3 characters, so the limit
  // falls inside a number.
  for (int i = 0; i < 300; ++i)
    ws << int16_t{-1234} << '.';
  ws << kBox;
  ASSERT_EQ(fake.boxes.size(), 1u);
  ASSERT_EQ(fake.boxes[0].text.size(), 999u);
  EXPECT_EQ(fake.boxes[0].text.substr(0, 12), "-1234.-1234.");
}

TEST(Winstream, LongCaptionIsCutAt254) {
  UserFake fake;
  winstream ws;
  ws << std::string(300, 'c').c_str() << "b" << kBox;
  ASSERT_EQ(fake.boxes.size(), 1u);
  EXPECT_EQ(fake.boxes[0].caption, std::string(254, 'c'));
  // The 46 characters cut from the caption do not spill into the body.
  EXPECT_EQ(fake.boxes[0].text, "b");
}

} // namespace
