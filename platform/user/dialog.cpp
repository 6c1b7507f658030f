// Modal dialogs: a dialog window of an internal class whose procedure hands each message to
// the dialog procedure first, and a loop that turns the driver's keys into commands.
#include "platform/user/dialog.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <utility>

#include "platform/scoped_install.h"
#include "platform/user/queue.h"
#include "platform/user/state.h"

namespace melodi::user {
namespace {

using detail::state;

constexpr const char* kDialogClass = "#32770";

class StreamDriver final : public DialogDriver {
public:
  void draw(std::string_view picture) override {
    std::fwrite(picture.data(), 1, picture.size(), stdout);
    std::fflush(stdout);
  }
  DialogKey next_key() override {
    // Other characters are skipped, so only a line end or an escape answers. End of input gives
    // none, which run_keys takes as the keys having run out.
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
      if (c == '\n' || c == '\r') return DialogKey::enter;
      if (c == 0x1b) return DialogKey::escape;
    }
    return DialogKey::none;
  }
};

StreamDriver stream_driver;
constinit BackendSlot<DialogDriver> driver_slot(stream_driver);

// The result points into the state's list, which a nested dialog adds to and erases from, so
// callers look it up again after sending a message instead of keeping it.
detail::Dialog* find_dialog(win::HWND hwnd) {
  for (detail::Dialog& dialog : state().dialogs) {
    if (dialog.hwnd == hwnd) return &dialog;
  }
  return nullptr;
}

win::LRESULT dialog_window_proc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // A nonzero answer from the dialog procedure is the message's result; zero passes the message on
  // to DefWindowProc. So does a window with no entry in the list, as while run_dialog is still
  // creating it or already destroying it.
  if (const detail::Dialog* dialog = find_dialog(hwnd)) {
    if (win::BOOL handled = dialog->proc(hwnd, msg, wp, lp)) return handled;
  }
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

// Registers the dialog class unless it is registered already.
void register_dialog_class() {
  static const win::WNDCLASS cls{0, dialog_window_proc, 0, 0, 0, 0, 0, 0, nullptr, kDialogClass};
  win::RegisterClass(&cls);
}

const DialogTemplate* find_template(win::HINSTANCE module, const char* name) {
  for (const detail::Template& t : state().templates) {
    if (t.module == module && strcasecmp(t.name.c_str(), name) == 0) return &t.tmpl;
  }
  return nullptr;
}

// The low four bits of a button's style hold its type, so the other style bits are masked off:
// 0x50010001 & 0x0F is 1, BS_DEFPUSHBUTTON. The first such button wins; without one, Enter sends
// IDOK.
win::WPARAM default_command(const DialogTemplate& tmpl) {
  for (const DialogItem& item : tmpl.items) {
    if (item.kind == ItemKind::push_button && (item.style & 0x0F) == win::BS_DEFPUSHBUTTON)
      return static_cast<win::WPARAM>(item.id);
  }
  return static_cast<win::WPARAM>(win::IDOK);
}

bool running(win::HWND hwnd) {
  const detail::Dialog* dialog = find_dialog(hwnd);
  return dialog != nullptr && !dialog->ended && win::IsWindow(hwnd);
}

// Feeds keys to the dialog until it ends. When the keys run out, the dialog gets one IDCANCEL
// to end itself; after that the loop gives up.
void run_keys(win::HWND hwnd, const DialogTemplate& tmpl) {
  bool out_of_keys = false;
  while (running(hwnd)) {
    pump();
    // A message handled by pump() may have ended the dialog, and next_key() may block, so look
    // again before asking for a key.
    if (!running(hwnd)) return;
    DialogKey key = driver_slot.get().next_key();
    // The first none finds the flag false, sets it and goes on to send IDCANCEL; a second none
    // finds it true and returns, even if the dialog refused to end.
    if (key == DialogKey::none && std::exchange(out_of_keys, true)) return;
    win::WPARAM command =
        key == DialogKey::enter ? default_command(tmpl) : static_cast<win::WPARAM>(win::IDCANCEL);
    win::SendMessage(hwnd, win::WM_COMMAND, command, 0);
  }
}

int16_t run_dialog(const DialogTemplate& tmpl, win::HWND owner, win::DLGPROC proc,
                   win::LPARAM param) {
  register_dialog_class();
  win::HWND previous_active = win::GetActiveWindow();
  win::HWND parent = win::IsWindow(owner) ? owner : 0;
  // Created without WS_VISIBLE, so that WM_INITDIALOG can fill the window before ShowWindow below.
  win::HWND hwnd =
      win::CreateWindow(kDialogClass, tmpl.caption.c_str(), tmpl.style & ~win::WS_VISIBLE, tmpl.x,
                        tmpl.y, tmpl.cx, tmpl.cy, parent, 0, 0, nullptr);
  if (hwnd == 0) return -1;
  state().dialogs.push_back({hwnd, proc});
  win::SendMessage(hwnd, win::WM_INITDIALOG, 0, param);
  // The procedure may call EndDialog during WM_INITDIALOG; the dialog is then neither shown nor
  // drawn.
  if (running(hwnd)) {
    win::ShowWindow(hwnd, win::SW_SHOW);
    driver_slot.get().draw(draw_dialog(tmpl));
    run_keys(hwnd, tmpl);
  }
  const detail::Dialog* dialog = find_dialog(hwnd);
  // Read before the entry is erased. The result is -1 when the loop stopped without EndDialog,
  // because the window was destroyed or the keys ran out.
  int16_t result = dialog != nullptr && dialog->ended ? dialog->result : -1;
  std::erase_if(state().dialogs, [hwnd](const detail::Dialog& d) { return d.hwnd == hwnd; });
  win::DestroyWindow(hwnd);
  if (win::IsWindow(previous_active)) state().active = previous_active;
  return result;
}

} // namespace

bool add_dialog_template(win::HINSTANCE module, std::string_view name,
                         const DialogTemplate& tmpl) try {
  auto& templates = state().templates;
  // An owned copy, because strcasecmp needs a terminating null that a string_view does not
  // promise.
  std::string key(name);
  std::erase_if(templates, [&](const detail::Template& t) {
    return t.module == module && strcasecmp(t.name.c_str(), key.c_str()) == 0;
  });
  templates.push_back({module, std::move(key), tmpl});
  return true;
} catch (...) {
  return false;
}

void remove_dialog_templates(win::HINSTANCE module) {
  std::erase_if(state().templates,
                [module](const detail::Template& t) { return t.module == module; });
}

DialogDriver* install_dialog_driver(DialogDriver* driver) {
  return driver_slot.install(driver);
}

} // namespace melodi::user

namespace win {

int16_t DialogBoxParam(HINSTANCE hinst, const char* lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc,
                       LPARAM lParamInit) {
  if (lpszDlgTemp == nullptr || dlgprc == nullptr) return -1;
  const melodi::user::DialogTemplate* tmpl = melodi::user::find_template(hinst, lpszDlgTemp);
  if (tmpl == nullptr) return -1;
  melodi::user::DialogTemplate copy = *tmpl; // a procedure may replace the module's templates
  return melodi::user::run_dialog(copy, hwndOwner, dlgprc, lParamInit);
}

BOOL EndDialog(HWND hwndDlg, int16_t nResult) {
  melodi::user::detail::Dialog* dialog = melodi::user::find_dialog(hwndDlg);
  // The first call's result stands and a second returns 0. Only the flag is set here; run_dialog
  // destroys the window once its loop sees it.
  if (dialog == nullptr || dialog->ended) return 0;
  dialog->ended = true;
  dialog->result = nResult;
  return 1;
}

} // namespace win
