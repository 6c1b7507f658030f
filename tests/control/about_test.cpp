// The About popup and dialog: the popup's class, the dialog that showing the popup starts
// through the host, the keys that end it, and the flag that keeps one popup at a time.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "control/about.h"
#include "control/library.h"
#include "control/resources.h"
#include "platform/user/dialog.h"
#include "platform/user/queue.h"
#include "tests/fakes/dialog_fake.h"

namespace {

using melodi::test::DialogDriverFake;
using melodi::user::DialogKey;

constexpr win::HINSTANCE kModule = 0x4D31;

// The library as loaded: its module handle, its dialog template and, once per process, the
// popup's class.
class AboutTest : public ::testing::Test {
protected:
  void SetUp() override {
    hmodDLL = kModule;
    fDlgInUse = 0;
    ASSERT_TRUE(melodi::control::register_resources(kModule));
    static const bool registered = melodi::control::register_popup_class();
    ASSERT_TRUE(registered);
  }
  void TearDown() override { melodi::user::remove_dialog_templates(kModule); }
};

TEST_F(AboutTest, PopupClassRegistersOnlyOnce) {
  EXPECT_FALSE(melodi::control::register_popup_class());
}

TEST_F(AboutTest, PopupIsAnInvisibleWindowOfTheLibrary) {
  win::HWND popup = HwndInitFlashPopup();
  ASSERT_NE(popup, 0);
  EXPECT_NE(win::GetActiveWindow(), popup); // a window that was never shown is not active
  EXPECT_EQ(win::SendMessage(popup, win::WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_TRUE(win::DestroyWindow(popup));
}

TEST_F(AboutTest, ShowingThePopupStartsTheDialogOnlyOnceItsMessageIsDispatched) {
  DialogDriverFake driver({DialogKey::enter});
  win::HWND popup = HwndInitFlashPopup();
  ASSERT_NE(popup, 0);
  win::ShowWindow(popup, win::SW_SHOW);
  EXPECT_TRUE(driver.pictures.empty()) << "the dialog ran inside WM_SHOWWINDOW";
  melodi::user::pump();
  ASSERT_EQ(driver.pictures.size(), 1u);
  EXPECT_TRUE(driver.keys.empty());
  EXPECT_EQ(melodi::user::pump(), 0) << "nothing more was queued";
  win::DestroyWindow(popup);
}

TEST_F(AboutTest, HidingThePopupStartsNoDialog) {
  DialogDriverFake driver({DialogKey::enter});
  win::HWND popup = HwndInitFlashPopup();
  ASSERT_NE(popup, 0);
  win::SendMessage(popup, win::WM_SHOWWINDOW, 0, 0);
  melodi::user::pump();
  EXPECT_TRUE(driver.pictures.empty());
  EXPECT_EQ(driver.keys_asked, 0);
  win::DestroyWindow(popup);
}

TEST_F(AboutTest, DestroyingThePopupClearsTheFlag) {
  win::HWND popup = HwndInitFlashPopup();
  ASSERT_NE(popup, 0);
  fDlgInUse = 1; // as the control procedure sets it when it hands the popup to the host
  win::DestroyWindow(popup);
  EXPECT_EQ(fDlgInUse, 0);
}

// Enter presses the default button, OK; Escape and the system menu's Close send IDCANCEL. The
// dialog ends like OK for all three, and a key left over stays unread.
TEST_F(AboutTest, EnterEscapeAndCloseEndTheDialogWithOk) {
  for (DialogKey key : {DialogKey::enter, DialogKey::escape, DialogKey::close}) {
    SCOPED_TRACE(static_cast<int>(key));
    DialogDriverFake driver({key, DialogKey::enter});
    EXPECT_EQ(win::DialogBoxParam(kModule, "AboutBox", 0, About, 0), win::IDOK);
    EXPECT_EQ(driver.keys.size(), 1u);
  }
}

TEST_F(AboutTest, DialogIsDrawnWithItsCaptionTextsIconAndButton) {
  DialogDriverFake driver({DialogKey::enter});
  ASSERT_EQ(win::DialogBoxParam(kModule, "ABOUTBOX", 0, About, 0), win::IDOK);
  ASSERT_EQ(driver.pictures.size(), 1u);
  const std::string& picture = driver.pictures[0];
  for (const char* text : {"+- About MELODI$.VBX -", "|                   MELODI$.VBX  ",
                           "|     Melodi (Music) Control for Visual Basic      |", "Version 1.2",
                           "|   (*)  ", "|                      [ OK ]  "}) {
    EXPECT_NE(picture.find(text), std::string::npos) << text << " not in\n" << picture;
  }
  // 200 by 97 dialog units: 50 columns by 12 rows inside the frame.
  EXPECT_EQ(picture.find('\n'), 52u);
  EXPECT_EQ(std::count(picture.begin(), picture.end(), '\n'), 14);
}

TEST(AboutProcedure, AnswersOnlyWhatItHandles) {
  struct Case {
    win::UINT msg;
    win::WPARAM wparam;
    win::BOOL handled;
  };
  for (const Case& c : {Case{win::WM_INITDIALOG, 0, 1}, Case{win::WM_COMMAND, 3, 0},
                        Case{win::WM_TIMER, win::IDOK, 0}}) {
    SCOPED_TRACE(c.msg);
    EXPECT_EQ(About(0, c.msg, c.wparam, 0), c.handled);
  }
}

} // namespace
