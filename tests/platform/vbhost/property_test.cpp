// Properties by the flags of their records, on the test control: what is stored, what is sent,
// what is refused, in run and in design mode.
#include <gtest/gtest.h>

#include "tests/platform/vbhost/test_control.h"

namespace melodi::test {
namespace {

using vbhost::Status;
using vbhost::Value;

// One row sets a property on a fresh instance and then reads it back. The two statuses are
// separate because a set may succeed on a property that cannot be read, and a refused set must
// leave the old value readable.
struct SetCase {
  const char* name;
  int16_t mode;
  const char* property;
  Value value;
  Status set;
  Status read;    // of the same property afterwards
  Value expected; // when read gives ok
};

TEST(Properties, SetAndReadByTheFlagsOfEachRecord) {
  // Fills the expected column where no value is compared: the read fails, or the property is hWnd.
  const Value none = int32_t{0};
  // Strings with a NUL inside are built with an explicit length, as the constructor from a literal
  // alone would stop at the NUL. Label keeps all three bytes, while Text refuses them and stays
  // empty. For Count, 40000 is above the 16-bit maximum of 32767 and is refused, not cut down.
  // Flag takes 1 and reads back as -1.
  const SetCase cases[] = {
      {"stored before it is sent", vb::MODE_RUN, "Text", std::string("abc"), Status::ok, Status::ok,
       std::string("abc")},
      {"bytes kept whole", vb::MODE_RUN, "Label", std::string("a\0b", 3), Status::ok, Status::ok,
       std::string("a\0b", 3)},
      {"no NUL inside a NUL-ended string", vb::MODE_RUN, "Text", std::string("a\0b", 3),
       Status::invalid_value, Status::ok, std::string("")},
      {"read-only at run time", vb::MODE_RUN, "Count", int32_t{5}, Status::read_only, Status::ok,
       int32_t{0}},
      {"writable at design time", vb::MODE_DESIGN, "Count", int32_t{-5}, Status::ok, Status::ok,
       int32_t{-5}},
      {"16 bits at most", vb::MODE_DESIGN, "Count", int32_t{40000}, Status::invalid_value,
       Status::ok, int32_t{0}},
      {"no set flag", vb::MODE_RUN, "Total", int32_t{1}, Status::read_only, Status::ok, int32_t{0}},
      {"Boolean True by message", vb::MODE_RUN, "Flag", int32_t{1}, Status::ok, Status::ok,
       int32_t{-1}},
      {"Boolean False by message", vb::MODE_RUN, "Flag", int32_t{0}, Status::ok, Status::ok,
       int32_t{0}},
      {"unreadable at run time", vb::MODE_RUN, "Secret", std::string("s"), Status::ok,
       Status::write_only, none},
      {"readable at design time", vb::MODE_DESIGN, "Secret", std::string("s"), Status::ok,
       Status::ok, std::string("s")},
      {"accepted by the control", vb::MODE_RUN, "Refuse", int32_t{0}, Status::ok,
       Status::write_only, none},
      {"refused by the control", vb::MODE_RUN, "Refuse", int32_t{42}, Status::refused,
       Status::write_only, none},
      {"a number for a string", vb::MODE_RUN, "Text", int32_t{5}, Status::wrong_type, Status::ok,
       std::string("")},
      {"a string for a number", vb::MODE_DESIGN, "Count", std::string("5"), Status::wrong_type,
       Status::ok, int32_t{0}},
      {"no such property", vb::MODE_RUN, "Nope", int32_t{0}, Status::unknown_property,
       Status::unknown_property, none},
      {"names without regard to case", vb::MODE_RUN, "tEXT", std::string("x"), Status::ok,
       Status::ok, std::string("x")},
      {"Name at design time", vb::MODE_DESIGN, "Name", std::string("Tune"), Status::ok, Status::ok,
       std::string("Tune")},
      {"Name not at run time", vb::MODE_RUN, "Name", std::string("Tune"), Status::read_only,
       Status::ok, std::string("Test1")},
      {"Tag", vb::MODE_RUN, "Tag", std::string("t"), Status::ok, Status::ok, std::string("t")},
      {"Left", vb::MODE_RUN, "Left", int32_t{12}, Status::ok, Status::ok, int32_t{12}},
      {"hWnd is read only", vb::MODE_RUN, "hWnd", int32_t{1}, Status::read_only, Status::ok, none},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row has its own host, so no value or mode carries over and the default name is Test1
    // every time.
    TestHost th(TEST_CONTROL, c.mode);
    ASSERT_TRUE(th.loaded());
    vb::HCTL ctl = th.create("TESTCTL");
    // Counted after creation, so strings that the new instance already holds do not disturb the
    // comparison below.
    int live = th.host().strings().live();
    EXPECT_EQ(th.host().set(ctl, c.property, c.value), c.set);
    // Refused means that the control itself returned an error, and the host keeps its number: the
    // 42 that was set comes back as the last result.
    if (c.set == Status::refused) {
      EXPECT_EQ(th.host().last_result(), 42);
    }
    // A value that no row expects, so a read that returns ok without storing anything fails the
    // comparison.
    Value read = std::string("unread");
    EXPECT_EQ(th.read(ctl, c.property, &read), c.read);
    // The window handle differs from run to run, so its value is not compared.
    if (c.read == Status::ok && std::string_view(c.property) != "hWnd") {
      EXPECT_EQ(read, c.expected);
    }
    // The successful sets are left out because they may rightly keep a new string.
    if (c.set != Status::ok) {
      EXPECT_EQ(th.host().strings().live(), live) << "a refused set leaves no string behind";
    }
  }
}

// Total goes up with each property message the control gets. Label and Secret are stored without
// one, so it stays 0; Text and Flag each send one, which makes 2.
TEST_F(ControlTest, OnlyPropertiesWithTheMessageFlagAreSentToTheControl) {
  ASSERT_EQ(th.set(ctl, "Label", "a"), Status::ok);
  ASSERT_EQ(th.set(ctl, "Secret", "b"), Status::ok);
  EXPECT_EQ(th.number(ctl, "Total"), 0);
  ASSERT_EQ(th.set(ctl, "Text", "c"), Status::ok);
  ASSERT_EQ(th.set(ctl, "Flag", 1), Status::ok);
  EXPECT_EQ(th.number(ctl, "Total"), 2);
}

TEST_F(ControlTest, ADesignTimeWriteOnlyPropertyTurnsReadOnlyWhenTheModeChanges) {
  th.host().set_mode(vb::MODE_DESIGN);
  ASSERT_EQ(th.set(ctl, "Count", 3), Status::ok);
  // Break mode is not design mode, so the write is refused here too. The check is made against the
  // mode at the time of the call, and the 3 stored earlier stays.
  th.host().set_mode(vb::MODE_BREAK);
  EXPECT_EQ(th.set(ctl, "Count", 4), Status::read_only);
  EXPECT_EQ(th.number(ctl, "Count"), 3);
}

// The same shortage is reported in two ways. A read gives refused, with the error number in
// last_result, whether the property is Echo or Label; a set gives out_of_memory as its own status.
TEST_F(ControlTest, AReadThatCannotMakeItsStringIsRefusedWithOutOfMemory) {
  int live = th.host().strings().live();
  vbhost::Value value;
  // Makes the next string creation fail. The fault is spent by that one failure, so it has to be
  // set again before each step.
  th.host().strings().create_fault.fail_at(1);
  EXPECT_EQ(th.read(ctl, "Echo", &value), Status::refused);
  EXPECT_EQ(th.host().last_result(), vb::ERR_OUTOFMEMORY);
  th.host().strings().create_fault.fail_at(1);
  EXPECT_EQ(th.read(ctl, "Label", &value), Status::refused);
  th.host().strings().create_fault.fail_at(1);
  EXPECT_EQ(th.set(ctl, "Label", "x"), Status::out_of_memory);
  // None of the three failures may leave a string behind.
  EXPECT_EQ(th.host().strings().live(), live);
  // The failed set stored nothing, so Label is still empty, and this read needs a new string,
  // which can be made again.
  EXPECT_EQ(th.text(ctl, "Label"), "") << "the next creation works again";
}

} // namespace
} // namespace melodi::test
