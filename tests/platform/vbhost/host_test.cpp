// The host with the test control: loading, instances and their windows, events, timers,
// popups and help.
#include <gtest/gtest.h>

#include "platform/user/window.h"
#include "tests/platform/vbhost/test_control.h"

namespace melodi::test {
namespace {

using vbhost::Status;

// Loading runs the library's two entry points in order, which the control writes to its trace. The
// last figure of the vbinitcc entry is 1 in run mode and 0 in design mode.
TEST(Loading, CallsLibMainThenVbinitccWithTheVersionAndRuntimeFlag) {
  struct Case {
    int16_t mode;
    const char* trace;
  };
  for (Case c : {Case{vb::MODE_RUN, "libmain;vbinitcc:768,1;"},
                 Case{vb::MODE_DESIGN, "libmain;vbinitcc:768,0;"}}) {
    SCOPED_TRACE(c.trace);
    // Reading the trace also empties it, so this discards what earlier tests left behind before
    // the library loads.
    take_trace();
    TestHost th(TEST_CONTROL, c.mode);
    ASSERT_TRUE(th.loaded()) << th.host().last_error();
    EXPECT_EQ(take_trace(), c.trace);
    // The model is found by a name in lower case, though the class is created as TESTCTL
    // elsewhere.
    const vb::MODEL* model = th.host().model("testctl");
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->npszDefCtlName, "Test");
    EXPECT_EQ(th.host().load(TEST_CONTROL), Status::ok) << "a second load is the same library";
    // The second load returns ok without calling an entry point again, so the trace stays empty.
    EXPECT_EQ(take_trace(), "");
  }
}

TEST(Loading, FailuresAreErrorsAndRegisterNothing) {
  {
    // The inner blocks end each host before the next one is made.
    TestHost th("no/such/library.so");
    EXPECT_EQ(th.load_status(), Status::load_failed);
    EXPECT_FALSE(th.host().last_error().empty());
  }
  {
    TestHost th(NO_INIT_LIBRARY);
    EXPECT_EQ(th.load_status(), Status::no_entry_point);
  }
  // After this call the next load ends in init_failed. The host must then know neither the model
  // nor the class, and the load at the end, with nothing set again, succeeds.
  take_trace(true);
  TestHost th(TEST_CONTROL);
  EXPECT_EQ(th.load_status(), Status::init_failed);
  EXPECT_EQ(th.host().model("TESTCTL"), nullptr);
  // Starts as null so that the check after the failed create shows that no handle was written.
  vb::HCTL hctl = nullptr;
  EXPECT_EQ(th.host().create("TESTCTL", &hctl), Status::unknown_class);
  EXPECT_EQ(hctl, nullptr);
  EXPECT_EQ(th.host().load(TEST_CONTROL), Status::ok) << "the failure was the library's, once";
}

TEST_F(ControlTest, ANewInstanceStartsFromAZeroRecordWithAWindowOfItsOwn) {
  EXPECT_EQ(th.number(ctl, "Zeroed"), -1);
  EXPECT_EQ(th.number(ctl, "Count"), 0);
  EXPECT_EQ(th.number(ctl, "Total"), 0);
  EXPECT_EQ(th.text(ctl, "Text"), "");
  EXPECT_EQ(th.text(ctl, "Name"), "Test1");
  win::HWND hwnd = th.host().window(ctl);
  ASSERT_TRUE(win::IsWindow(hwnd));
  EXPECT_EQ(th.number(ctl, "hWnd"), hwnd);
  // The array starts zeroed; the 5 returned is the length of Test1 without its NUL.
  char text[16] = {};
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXT, sizeof text, reinterpret_cast<intptr_t>(text)),
            5)
      << "the default procedure answers the window text";
  EXPECT_STREQ(text, "Test1");

  // The number in the default name goes up with each instance of the class.
  vb::HCTL second = th.create("TESTCTL");
  EXPECT_EQ(th.text(second, "Name"), "Test2");
  EXPECT_NE(th.host().window(second), hwnd);
}

TEST_F(ControlTest, DestructionSendsNcDestroyAfterNcCreateAndForgetsTheHandle) {
  // A second instance shows that destroying one leaves the other's record alone. Its creation also
  // puts the nccreate into the trace expected below; the ncdestroy is from ctl.
  vb::HCTL other = th.create("TESTCTL");
  win::HWND hwnd = th.host().window(ctl);
  EXPECT_EQ(th.destroy(ctl), Status::ok);
  EXPECT_EQ(take_trace(), "nccreate;ncdestroy;");
  EXPECT_FALSE(win::IsWindow(hwnd));
  // The handle is dead from here on: dereferencing gives null, and destroying, setting and reading
  // each report an unknown control.
  EXPECT_EQ(vb::VBDerefControl(ctl), nullptr);
  EXPECT_EQ(th.destroy(ctl), Status::unknown_control);
  EXPECT_EQ(th.set(ctl, "Text", "x"), Status::unknown_control);
  vbhost::Value value;
  EXPECT_EQ(th.read(ctl, "Text", &value), Status::unknown_control);
  EXPECT_EQ(th.number(other, "Zeroed"), -1) << "the other instance is untouched";
}

TEST(Strings, DestroyingInstancesReleasesEveryStringTheirRecordsHold) {
  TestHost th(TEST_CONTROL, vb::MODE_DESIGN);
  ASSERT_TRUE(th.loaded());
  // The baseline is taken before the instance exists, so the last check covers all that the
  // instance ever held.
  int before = th.host().strings().live();
  vb::HCTL ctl = th.create("TESTCTL");
  EXPECT_EQ(th.text(ctl, "Label"), "") << "a read of no string";
  EXPECT_EQ(th.host().strings().live(), before) << "the empty string made for the read is gone";
  // Setting the same properties three times makes each later set replace a string, which has to
  // release the old one. Twelve sets and three reads of Echo end with three live strings.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(th.set(ctl, "Text", "tune " + std::to_string(i)), Status::ok);
    ASSERT_EQ(th.set(ctl, "Label", "label"), Status::ok);
    ASSERT_EQ(th.set(ctl, "Secret", "secret"), Status::ok);
    ASSERT_EQ(th.set(ctl, "Note", "a note"), Status::ok);
    EXPECT_EQ(th.text(ctl, "Echo"), "echo");
  }
  EXPECT_EQ(th.number(ctl, "Count"), 6) << "Note's string reached the control";
  EXPECT_EQ(th.host().strings().live(), before + 3) << "one string per field, the rest released";
  EXPECT_EQ(th.destroy(ctl), Status::ok);
  EXPECT_EQ(th.host().strings().live(), before);
}

TEST_F(ControlTest, EventsReachTheirHandlersWithTheirParameters) {
  // Setting Fire makes the control raise Ping with the given number. With no handler for that
  // name, the event goes to the list that the fixture keeps.
  ASSERT_EQ(th.set(ctl, "Fire", 7), Status::ok);
  ASSERT_EQ(th.events.size(), 1u);
  EXPECT_EQ(th.events[0].hctl, ctl);
  EXPECT_EQ(th.events[0].name, "Ping");
  EXPECT_EQ(th.events[0].args, std::vector<int32_t>{7});

  std::vector<int32_t> seen;
  // The event name is matched without regard to case.
  ASSERT_EQ(th.host().on_event(
                ctl, "PING",
                [&seen](vb::HCTL, std::string_view, const std::vector<int32_t>& a) { seen = a; }),
            Status::ok);
  ASSERT_EQ(th.set(ctl, "Fire", -3), Status::ok);
  EXPECT_EQ(seen, std::vector<int32_t>{-3}) << "a handler by name comes before the catch-all";
  // Still 1: the event that the named handler took was not recorded by the catch-all as well.
  EXPECT_EQ(th.events.size(), 1u);
  // An unknown event name gives the same status as an unknown property.
  EXPECT_EQ(th.host().on_event(ctl, "Pong", {}), Status::unknown_property);
  EXPECT_NE(vb::VBFireEvent(ctl, 1, nullptr), 0) << "no event 1";
}

// The set of Fire is still running in the control when the handler asks for destruction. The host
// accepts the request at once but keeps the window until that outer call returns, since the
// control would otherwise go on with an instance that is gone.
TEST_F(ControlTest, AnInstanceDestroyedByItsOwnEventHandlerGoesWhenTheCallReturns) {
  win::HWND hwnd = th.host().window(ctl);
  ASSERT_EQ(th.host().on_event(ctl, "Ping",
                               [this, hwnd](vb::HCTL h, std::string_view, const auto&) {
                                 EXPECT_EQ(th.destroy(h), Status::ok);
                                 EXPECT_TRUE(win::IsWindow(hwnd)) << "not inside the call";
                               }),
            Status::ok);
  // The set itself succeeds; the window is gone as soon as it returns, and the trace has a single
  // ncdestroy.
  EXPECT_EQ(th.set(ctl, "Fire", 1), Status::ok);
  EXPECT_FALSE(win::IsWindow(hwnd));
  EXPECT_EQ(take_trace(), "ncdestroy;");
  EXPECT_EQ(th.destroy(ctl), Status::unknown_control);
}

TEST_F(ControlTest, TimersOfTheWindowReachTheControlProcedure) {
  ASSERT_EQ(th.set(ctl, "Timer", 500), Status::ok);
  th.advance(user::Millis{499});
  EXPECT_EQ(th.number(ctl, "Ticks"), 0);
  th.advance(user::Millis{1});
  EXPECT_EQ(th.number(ctl, "Ticks"), 1);
  // From 500 ms this reaches 1500 and must give two ticks, at 1000 and 1500. One late pump would
  // merge them into one message, so advance has to let the loop run in between.
  th.advance(user::Millis{1000});
  EXPECT_EQ(th.number(ctl, "Ticks"), 3);
  // Setting the period to 0 stops the timer, and the tick count stays where it was.
  ASSERT_EQ(th.set(ctl, "Timer", 0), Status::ok);
  th.advance(user::Millis{1000});
  EXPECT_EQ(th.number(ctl, "Ticks"), 3);
}

TEST(Popup, ShownAtDesignTimeThenDestroyed) {
  TestHost th(TEST_CONTROL, vb::MODE_DESIGN);
  ASSERT_TRUE(th.loaded());
  vb::HCTL ctl = th.create("TESTCTL");
  // Drops the entries from loading and creation, so the trace below holds the popup's alone.
  take_trace();
  EXPECT_EQ(th.host().open_popup(ctl, "Label"), Status::ok);
  EXPECT_EQ(take_trace(), "popup;popup gone;") << "what showing it posted ran before it went";
  // The property exists but has no popup, which is a different status from a name that is not
  // found.
  EXPECT_EQ(th.host().open_popup(ctl, "Text"), Status::no_popup);
  EXPECT_EQ(th.host().open_popup(ctl, "Nope"), Status::unknown_property);
  // The same property that opened a popup before is refused in run mode, and the control hears
  // nothing of it.
  th.host().set_mode(vb::MODE_RUN);
  EXPECT_EQ(th.host().open_popup(ctl, "Label"), Status::no_popup);
  EXPECT_EQ(take_trace(), "");
}

TEST_F(ControlTest, HelpNamesWhatIsAskedForInTheLowByteAndItsIndexInTheHighByte) {
  // Label is a property (low byte 1) with index 8, so 8 * 256 + 1 = 2049. Ping is event 0, so its
  // high byte is empty and 2 remains. An empty name gives 3.
  EXPECT_EQ(th.host().help(ctl, "label"), Status::ok);
  EXPECT_EQ(th.host().help(ctl, "Ping"), Status::ok);
  EXPECT_EQ(th.host().help(ctl, ""), Status::ok);
  EXPECT_EQ(take_trace(), "help:2049;help:2;help:3;"); // 1 | 8 << 8, 2 | 0 << 8, 3
  EXPECT_EQ(th.host().help(ctl, "Nope"), Status::unknown_property);
}

TEST_F(ControlTest, ModeIsWhatTheHostIsIn) {
  EXPECT_EQ(vb::VBGetMode(), vb::MODE_RUN);
  // The control side sees the new mode at once, without the library being loaded again.
  th.host().set_mode(vb::MODE_DESIGN);
  EXPECT_EQ(vb::VBGetMode(), vb::MODE_DESIGN);
}

} // namespace
} // namespace melodi::test
