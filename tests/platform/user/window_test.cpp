/*
 * Follows windows from creation to destruction through the messages their procedure gets.
 * WindowLog registers the class, logs each message and can answer with a reply the test sets, so a
 * test can refuse a creation or change a result and then compare the log with the expected order.
 * The log and the replies are static and shared by all windows of the class, so tests clear the
 * log once their windows are set up and before the action they check.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/user_fake.h"
#include "tests/platform/user/window_log.h"

namespace melodi::test {
namespace {

using Windows = WindowLog;

TEST_F(Windows, CreationCarriesTheCreateStructAndDestructionRunsParentAroundChildren) {
  // Only the address matters: it has to come back unchanged as lpCreateParams.
  int param = 0;
  win::HWND parent = win::CreateWindow(kClass, "Form", 0, 1, 2, 30, 40, 0, 0, 7, &param);
  ASSERT_NE(parent, 0);
  // This window was created without make(), so it is listed by hand for TearDown to destroy if the
  // test stops early.
  made.push_back(parent);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].msg, win::WM_NCCREATE);
  EXPECT_EQ(received[1].msg, win::WM_CREATE);
  EXPECT_EQ(created.lpCreateParams, &param);
  EXPECT_EQ(created.hInstance, 7);
  EXPECT_EQ(created.x, 1);
  EXPECT_EQ(created.cy, 40);
  EXPECT_EQ(created_name, "Form");

  win::HWND child = make(win::WS_CHILD, parent);
  ASSERT_NE(child, 0);
  EXPECT_NE(child, parent);
  received.clear();
  EXPECT_NE(win::DestroyWindow(parent), 0);
  // The parent hears WM_DESTROY before its child does and WM_NCDESTROY after the child is
  // completely gone.
  std::vector<Received> expected{{parent, win::WM_DESTROY, 0, 0},
                                 {child, win::WM_DESTROY, 0, 0},
                                 {child, win::WM_NCDESTROY, 0, 0},
                                 {parent, win::WM_NCDESTROY, 0, 0}};
  EXPECT_EQ(received, expected);
  EXPECT_EQ(win::IsWindow(parent), 0);
  EXPECT_EQ(win::IsWindow(child), 0);
  // A second destruction is refused with 0, so TearDown may go over handles that a test has
  // already destroyed.
  EXPECT_EQ(win::DestroyWindow(parent), 0);
}

TEST_F(Windows, SendMessageReachesTheNamedWindowAndOtherHandlesReachTheBackend) {
  UserFake fake;
  win::HWND a = make();
  win::HWND b = make();
  // A reply set here is returned in place of the default procedure's answer.
  replies[win::WM_USER] = 77;
  received.clear();
  EXPECT_EQ(win::SendMessage(b, win::WM_USER, 5, 6), 77);
  EXPECT_EQ(received, (std::vector<Received>{{b, win::WM_USER, 5, 6}}));
  EXPECT_TRUE(fake.sent.empty());

  // No window has this handle, as it is larger than both live ones; such a message goes to the
  // fake backend and leaves the window log as it was.
  win::HWND none = static_cast<win::HWND>(a + b + 100);
  const char* text = "to no window";
  EXPECT_EQ(win::SendMessage(none, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(text)), 0);
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].hwnd, none);
  EXPECT_EQ(fake.sent[0].text, text);
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(Windows, RefusedCreationsLeaveNoWindow) {
  struct Row {
    const char* name;
    win::UINT refused_msg; // answered with its reply; 0: none
    // A refusal of WM_NCCREATE comes before WM_CREATE, so the window gets WM_NCDESTROY alone; a
    // refusal of WM_CREATE brings WM_DESTROY as well.
    win::LRESULT reply;
    bool bad_parent;
    std::vector<win::UINT> then; // what the window got after its refusal
  } rows[] = {
      {"WM_NCCREATE answered 0", win::WM_NCCREATE, 0, false, {win::WM_NCDESTROY}},
      {"WM_CREATE answered -1", win::WM_CREATE, -1, false, {win::WM_DESTROY, win::WM_NCDESTROY}},
      {"unknown parent", 0, 0, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    received.clear();
    replies.clear();
    // The replies map has no entry for the row with an unknown parent, where the creation fails
    // for another reason.
    if (row.refused_msg != 0) replies[row.refused_msg] = row.reply;
    EXPECT_EQ(make(0, row.bad_parent ? 999 : 0), 0);
    std::vector<win::UINT> then;
    for (const Received& r : only({win::WM_DESTROY, win::WM_NCDESTROY}))
      then.push_back(r.msg);
    EXPECT_EQ(then, row.then);
    // A creation may fail before any message is sent, and then there is no handle to look at.
    if (!received.empty()) {
      EXPECT_EQ(win::IsWindow(received[0].hwnd), 0);
    }
  }
  EXPECT_EQ(win::CreateWindow("NoSuchClass", nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
}

TEST_F(Windows, DefaultProcessingKeepsTheWindowText) {
  win::HWND hwnd = make(0, 0, "Hello");
  char buffer[8];
  auto lp = reinterpret_cast<win::LPARAM>(buffer);
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXTLENGTH, 0, 0), 5);
  // The size counts the terminating NUL, so 3 leaves room for two characters, and the result
  // counts those characters without the NUL.
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXT, 3, lp), 2);
  EXPECT_STREQ(buffer, "He");
  // The filling makes a write visible: with size 0 not even a NUL may be stored.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXT, 0, lp), 0);
  EXPECT_EQ(buffer[0], 'x');
  const char* text = "Bye";
  EXPECT_NE(win::SendMessage(hwnd, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(text)), 0);
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_GETTEXT, sizeof buffer, lp), 3);
  EXPECT_STREQ(buffer, "Bye");
  // By default WM_CLOSE destroys the window.
  win::SendMessage(hwnd, win::WM_CLOSE, 0, 0);
  EXPECT_EQ(win::IsWindow(hwnd), 0);
}

TEST_F(Windows, ShowWindowSignalsOnlyChangesAndActivatesTopLevelWindows) {
  win::HWND form = make();
  win::HWND child = make(win::WS_CHILD, form);
  EXPECT_EQ(win::GetActiveWindow(), 0);
  received.clear();
  // The result tells whether the window was visible before: 0 the first time, 1 the second. The
  // second call changes nothing and sends no WM_SHOWWINDOW.
  EXPECT_EQ(win::ShowWindow(form, win::SW_SHOWNORMAL), 0);
  EXPECT_EQ(win::ShowWindow(form, win::SW_SHOW), 1);
  // Showing a child sends its message but leaves the form active.
  EXPECT_EQ(win::ShowWindow(child, win::SW_SHOW), 0);
  EXPECT_EQ(win::GetActiveWindow(), form);
  EXPECT_EQ(win::ShowWindow(form, win::SW_HIDE), 1);
  EXPECT_EQ(win::GetActiveWindow(), 0);
  std::vector<Received> expected{{form, win::WM_SHOWWINDOW, 1, 0},
                                 {child, win::WM_SHOWWINDOW, 1, 0},
                                 {form, win::WM_SHOWWINDOW, 0, 0}};
  EXPECT_EQ(received, expected);

  // WS_VISIBLE shows and activates the window during creation, without a call to ShowWindow.
  win::HWND popup = make(win::WS_POPUP | win::WS_VISIBLE);
  EXPECT_EQ(only({win::WM_SHOWWINDOW}).back(), (Received{popup, win::WM_SHOWWINDOW, 1, 0}));
  EXPECT_EQ(win::GetActiveWindow(), popup);
  win::DestroyWindow(popup);
  EXPECT_EQ(win::GetActiveWindow(), 0);
}

TEST_F(Windows, ClassNamesAreUniqueAndStayWhileTheirWindowsLive) {
  // Differs from the fixture's class name in case alone, and that is enough to make it a
  // duplicate.
  win::WNDCLASS same{0, record, 0, 0, 0, 0, 0, 0, nullptr, "testwindow"};
  EXPECT_EQ(win::RegisterClass(&same), 0);
  win::WNDCLASS no_proc{0, nullptr, 0, 0, 0, 0, 0, 0, nullptr, "Other"};
  EXPECT_EQ(win::RegisterClass(&no_proc), 0);
  EXPECT_EQ(win::RegisterClass(nullptr), 0);
  EXPECT_EQ(win::UnregisterClass("NoSuchClass", 0), 0);

  win::HWND hwnd = make();
  // A live window keeps its class registered, so this fails until hwnd is destroyed.
  EXPECT_EQ(win::UnregisterClass(kClass, 0), 0);
  win::DestroyWindow(hwnd);
  EXPECT_NE(win::UnregisterClass(kClass, 0), 0);
  // The class has to be registered again because TearDown expects to be able to remove it.
  win::WNDCLASS again{0, record, 0, 0, 0, 0, 0, 0, nullptr, kClass};
  EXPECT_NE(win::RegisterClass(&again), 0);
}

} // namespace
} // namespace melodi::test
