// The host's strings through the vb:: operations: counted and NUL-ended strings, copies out,
// locks, and handles that are stale or of the other kind.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/vbhost/host.h"

namespace melodi::vbhost {
namespace {

// The cases here call the free vb:: functions, which take no host argument, and compare their
// answers with what the host records. The fixture builds a new Host for each StringsTest case, so
// no string carries over. live() counts the strings of both kinds not yet destroyed. The Seam test
// uses no fixture, because it has to see current() before a Host exists.
class StringsTest : public ::testing::Test {
protected:
  Host host;
};

TEST_F(StringsTest, CountedStringsKeepTheirBytesAndCopyOutEndedWithANul) {
  vb::HLSTR hlstr = vb::VBCreateHlstr("melody", 6);
  uint16_t count = 99;
  const char* bytes = vb::VBDerefHlstrLen(hlstr, &count);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(bytes, count), "melody");

  struct Case {
    uint16_t size;
    uint16_t copied;
    const char* text;
  };
  for (Case c :
       {Case{16, 6, "melody"}, Case{7, 6, "melody"}, Case{6, 5, "melod"}, Case{1, 0, ""}}) {
    SCOPED_TRACE(c.size);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    // The size includes the NUL and the result does not: size 7 is the smallest that holds all of
    // "melody", and size 6 gives "melod" and 5.
    EXPECT_EQ(vb::VBGetHlstr(hlstr, buffer, c.size), c.copied);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the buffer";
  }
  char untouched = 'x';
  // Size 0 has no room even for the NUL, so the byte must stay as it was.
  EXPECT_EQ(vb::VBGetHlstr(hlstr, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');

  vb::HLSTR blank = vb::VBCreateHlstr(nullptr, 3);
  const char* filled = vb::VBDerefHlstrLen(blank, &count);
  EXPECT_EQ(std::string(filled, count), std::string(3, '\0'));
  vb::VBDestroyHlstr(hlstr);
  vb::VBDestroyHlstr(blank);
  EXPECT_EQ(host.strings().live(), 0);
}

TEST_F(StringsTest, StaleAndForeignHandlesAreIgnored) {
  vb::HLSTR first = vb::VBCreateHlstr("a", 1);
  vb::VBDestroyHlstr(first);
  // Created after the release, so it could take over the freed place; the old handle must still
  // not reach it.
  vb::HLSTR second = vb::VBCreateHlstr("b", 1);
  vb::VBDestroyHlstr(first); // released twice: must not free the newer string
  EXPECT_NE(vb::VBDerefHlstr(second), nullptr);
  EXPECT_EQ(vb::VBDerefHlstr(first), nullptr);
  vb::VBDestroyHsz(reinterpret_cast<vb::HSZ>(second)); // the other kind
  EXPECT_EQ(host.strings().live(), 1);
  // Starts at 5 so that the 0 below shows the count is written even for a null handle.
  uint16_t count = 5;
  EXPECT_EQ(vb::VBDerefHlstrLen(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0);
  vb::VBDestroyHlstr(second);
}

TEST_F(StringsTest, NulEndedStringsLockAndUnlockByCount) {
  vb::HSZ hsz = vb::VBCreateHsz(nullptr, "T120 O3 L4");
  EXPECT_STREQ(vb::VBDerefHsz(hsz), "T120 O3 L4");
  EXPECT_STREQ(vb::VBLockHsz(hsz), "T120 O3 L4");
  vb::VBLockHsz(hsz);
  EXPECT_EQ(host.strings().hsz_locks(hsz), 2);
  vb::VBUnlockHsz(hsz);
  vb::VBUnlockHsz(hsz);
  // One unlock more than there were locks: the count stays at 0.
  vb::VBUnlockHsz(hsz);
  EXPECT_EQ(host.strings().hsz_locks(hsz), 0);
  EXPECT_STREQ(vb::VBDerefHsz(vb::VBCreateHsz(nullptr, nullptr)), "");
  vb::VBDestroyHsz(hsz);
  EXPECT_EQ(vb::VBDerefHsz(hsz), nullptr);
  // The one left is the empty string made from null text above, whose handle was not kept.
  EXPECT_EQ(host.strings().live(), 1);
}

TEST(Seam, TheHostIsInstalledWhileItLives) {
  Backend* before = &current();
  {
    Host host(vb::MODE_DESIGN);
    EXPECT_EQ(&current(), &host);
    EXPECT_EQ(vb::VBGetMode(), vb::MODE_DESIGN);
  }
  EXPECT_EQ(&current(), before);
  // With no Host alive, the backend from before answers run mode and refuses the model.
  EXPECT_EQ(vb::VBGetMode(), vb::MODE_RUN);
  EXPECT_EQ(vb::VBRegisterModel(1, nullptr), 0);
}

} // namespace
} // namespace melodi::vbhost
