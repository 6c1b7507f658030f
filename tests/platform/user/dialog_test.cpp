/*
 * Runs modal dialogs from registered templates against a fake driver that feeds a scripted queue
 * of keys and keeps the pictures it is given. DialogBoxParam turns the keys into messages for a
 * dialog procedure, and the value that procedure hands to EndDialog comes back as the result. One
 * procedure ends on a command and records what it receives in shared static state, while another
 * ignores everything. The fixture clears that record and registers the templates before each test,
 * and a separate test checks the text drawing without running a dialog.
 */
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "platform/user/dialog.h"
#include "platform/user/timer.h"
#include "tests/fakes/dialog_fake.h"
#include "tests/platform/user/window_log.h"

namespace melodi::test {
namespace {

using user::DialogItem;
using user::DialogKey;
using user::DialogTemplate;
using user::ItemKind;

constexpr win::HINSTANCE kModule = 3;

DialogTemplate box(int16_t default_id) {
  return {win::DS_MODALFRAME | win::WS_CAPTION,
          0,
          0,
          40,
          24,
          "Box",
          {{ItemKind::push_button, default_id, win::BS_DEFPUSHBUTTON, 0, 16, 40, 8, "Go"}}};
}

struct Seen {
  // Static, because a dialog procedure is a plain function with no fixture to reach.
  static inline std::vector<Received> messages;
  static inline std::string text_at_init;
};

// Ends the dialog with the command's id as its result.
win::BOOL ends_on_command(win::HWND hdlg, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  Seen::messages.push_back({hdlg, msg, wp, lp});
  if (msg == win::WM_INITDIALOG) {
    char text[16];
    // The caption is copied now, since the window is gone once DialogBoxParam returns.
    win::SendMessage(hdlg, win::WM_GETTEXT, sizeof text, reinterpret_cast<win::LPARAM>(text));
    Seen::text_at_init = text;
    return 1;
  }
  if (msg == win::WM_COMMAND) return win::EndDialog(hdlg, static_cast<int16_t>(wp));
  return 0;
}

win::BOOL ignores_commands(win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
  return 0;
}

class Dialogs : public ManualTime {
protected:
  void SetUp() override {
    ManualTime::SetUp();
    Seen::messages.clear();
    user::add_dialog_template(kModule, "BOX", box(win::IDOK));
    user::add_dialog_template(kModule, "OTHERDEFAULT", box(5));
  }
  void TearDown() override {
    // Registered templates are kept by module outside the fixture, so they are taken out again for
    // the next test.
    user::remove_dialog_templates(kModule);
    ManualTime::TearDown();
  }

  DialogDriverFake driver;
};

TEST_F(Dialogs, KeysBecomeCommandsAndTheDialogReturnsEndDialogsValue) {
  struct Row {
    const char* name;
    const char* tmpl;
    std::deque<DialogKey> keys;
    int16_t result;
  } rows[] = {
      {"Enter presses the default button", "box", {DialogKey::enter}, win::IDOK},
      {"Enter with another default button", "OtherDefault", {DialogKey::enter}, 5},
      {"Escape cancels", "box", {DialogKey::escape}, win::IDCANCEL},
      {"Close cancels", "box", {DialogKey::close}, win::IDCANCEL},
      {"no keys left cancels", "box", {}, win::IDCANCEL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    driver.keys = row.keys;
    // The rows ask for "box" and "OtherDefault" though the templates were added in capitals, so
    // this also checks that names match whatever their case.
    EXPECT_EQ(win::DialogBoxParam(kModule, row.tmpl, 0, ends_on_command, 0), row.result);
  }
}

TEST_F(Dialogs, TheProcedureIsInitialisedOnAnActiveCaptionedWindowThatGoesAfterwards) {
  win::HWND form = make();
  win::ShowWindow(form, win::SW_SHOW);
  driver.keys = {DialogKey::enter};
  EXPECT_EQ(win::DialogBoxParam(kModule, "BOX", form, ends_on_command, 1234), win::IDOK);
  // At least the initialisation and the command that Enter became.
  ASSERT_GE(Seen::messages.size(), 2u);
  const Received& init = Seen::messages.front();
  EXPECT_EQ(init.msg, win::WM_INITDIALOG);
  EXPECT_EQ(init.lparam, 1234);
  EXPECT_EQ(Seen::text_at_init, "Box");
  EXPECT_EQ(win::IsWindow(init.hwnd), 0);
  EXPECT_EQ(win::GetActiveWindow(), form);
  ASSERT_EQ(driver.pictures.size(), 1u);
  EXPECT_EQ(driver.pictures[0], user::draw_dialog(box(win::IDOK)));
}

TEST_F(Dialogs, TheLoopDeliversTimersWhileTheDialogRuns) {
  // Static, because a member function of a local struct can use only the static variables of the
  // function around it.
  static win::HWND dialog_seen;
  struct Proc {
    static win::LRESULT run(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
      if (msg != win::WM_TIMER) return win::DefWindowProc(hwnd, msg, wp, lp);
      dialog_seen = win::GetActiveWindow();
      win::EndDialog(dialog_seen, 9);
      return 0;
    }
  };
  win::WNDCLASS cls{0, Proc::run, 0, 0, 0, 0, 0, 0, nullptr, "Ticker"};
  ASSERT_NE(win::RegisterClass(&cls), 0);
  win::HWND ticker = win::CreateWindow("Ticker", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  win::SetTimer(ticker, 1, 500, nullptr);
  driver.keys = {DialogKey::enter, DialogKey::enter, DialogKey::enter};
  // Each key moves the clock 250 ms, so the 500 ms timer is due after two keys. Its procedure then
  // ends the dialog with 9, which leaves one of the three keys in the queue.
  driver.on_key = [this] { clock.advance(user::Millis{250}); };
  EXPECT_EQ(win::DialogBoxParam(kModule, "box", 0, ignores_commands, 0), 9);
  EXPECT_NE(dialog_seen, 0);
  EXPECT_NE(dialog_seen, ticker);
  EXPECT_EQ(driver.keys.size(), 1u);
  win::DestroyWindow(ticker);
  win::UnregisterClass("Ticker", 0);
}

TEST_F(Dialogs, RefusedOrAbandonedDialogsReturnMinusOne) {
  EXPECT_EQ(win::DialogBoxParam(kModule, "NOSUCH", 0, ends_on_command, 0), -1);
  EXPECT_EQ(win::DialogBoxParam(kModule + 1, "BOX", 0, ends_on_command, 0), -1);
  EXPECT_EQ(win::DialogBoxParam(kModule, "BOX", 0, nullptr, 0), -1);
  driver.keys = {DialogKey::enter};
  // Enter's command is ignored and the keys run out with EndDialog uncalled, so the dialog is
  // abandoned instead of returning a command id.
  EXPECT_EQ(win::DialogBoxParam(kModule, "BOX", 0, ignores_commands, 0), -1);
  EXPECT_EQ(win::EndDialog(make(), 1), 0);
}

// A column is 4 units wide and a row 8 high, so 40 by 24 gives 10 columns and 3 rows inside the
// frame. The text at x 32 starts in column 8 and keeps only "to", and the item at y 40 would fall
// in row 5 and is dropped.
TEST(DialogText, ItemsAreAlignedAndClippedInAFrameWithTheCaption) {
  DialogTemplate tmpl{0,
                      0,
                      0,
                      40,
                      24,
                      "Hi",
                      {{ItemKind::static_text, -1, win::SS_CENTER, 0, 0, 40, 8, "abc"},
                       {ItemKind::static_text, -1, win::SS_LEFT, 32, 0, 40, 8, "toolongtext"},
                       {ItemKind::icon, -1, win::SS_ICON, 0, 8, 16, 16, "ICON"},
                       {ItemKind::static_text, -1, win::SS_RIGHT, 0, 8, 40, 8, "xy"},
                       {ItemKind::push_button, 1, win::BS_DEFPUSHBUTTON, 8, 16, 24, 8, "OK"},
                       {ItemKind::static_text, -1, win::SS_LEFT, 0, 40, 40, 8, "below"}}};
  EXPECT_EQ(user::draw_dialog(tmpl), "+- Hi -----+\n"
                                     "|   abc  to|\n"
                                     "|(*)     xy|\n"
                                     "|  [ OK ]  |\n"
                                     "+----------+\n");
}

} // namespace
} // namespace melodi::test
