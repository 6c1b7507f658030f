// The number scanner and the decimal formatter.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/user/user.h"
#include "support/strings.h"

namespace {

// These tests pin the value ToInteger reads, the position it leaves behind, and the text and
// length wsprintf produces. ToInteger starts at pos and moves it past the digits, or leaves it
// alone when there are none.
TEST(ToInteger, ReadsDigitsWithSixteenBitWrap) {
  struct Row {
    const char* text;
    int32_t start;
    int16_t value;
    int32_t end;
  } rows[] = {
      {"", 0, 0, 0},           {"x12", 0, 0, 0},
      {"12x", 0, 12, 2},       {"c4.", 1, 4, 2},
      {"007", 0, 7, 3},        {"32767", 0, 32767, 5},
      {"40000", 0, -25536, 5}, {"70000", 0, 4464, 5},
      {"99999", 0, -31073, 5}, {"-5", 0, 0, 0},
      {"65536", 0, 0, 5},      {"123456789012345678901234567890", 0, 2770, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    int32_t pos = row.start;
    // The value keeps its low 16 bits, signed: 40000 - 65536 is -25536, while the position still
    // passes all five digits.
    EXPECT_EQ(ToInteger(row.text, &pos), row.value);
    EXPECT_EQ(pos, row.end);
  }
}

TEST(ToInteger, ReadsPastThe16BitPositionRange) {
  std::string text(40000, ' ');
  text += "123";
  // Above 32767, so a 16-bit position could not hold it.
  int32_t pos = 40000;
  EXPECT_EQ(ToInteger(text.c_str(), &pos), 123);
  EXPECT_EQ(pos, 40003);
}

TEST(Wsprintf, FormatsAndCountsWhatItWrote) {
  char out[64];
  EXPECT_EQ(win::wsprintf(out, "%d", -32768), 6);
  EXPECT_STREQ(out, "-32768");
  // The lowest 32-bit value has no positive counterpart in that width.
  EXPECT_EQ(win::wsprintf(out, "%li", int32_t{INT32_MIN}), 11);
  EXPECT_STREQ(out, "-2147483648");
  EXPECT_EQ(win::wsprintf(out, "n=%d, m=%li!", 0, int32_t{70000}), 13);
  EXPECT_STREQ(out, "n=0, m=70000!");
}

} // namespace
