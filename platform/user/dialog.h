// platform/user/dialog: modal dialogs run from templates, drawn as text and driven by keys.
//
// Offers, in namespace win (the names, values and argument order the system uses):
//   DLGPROC                      a dialog procedure: nonzero when it handled the message
//   IDCANCEL                     the command of Escape and of the system menu's Close (2)
//   DS_MODALFRAME, SS_*, BS_*    dialog and control styles
//   DialogBoxParam(inst, name, owner, proc, param)
//                                runs the template name of module inst modally: sends the
//                                procedure WM_INITDIALOG (lParam param), shows the dialog and
//                                turns keys into WM_COMMAND (Enter: the default push button's
//                                id, else IDOK; Escape and Close: IDCANCEL) while the loop
//                                keeps delivering timers and posted messages, until EndDialog.
//                                Returns EndDialog's result, or -1 when the template is
//                                unknown, proc is null, or the dialog ended otherwise (its
//                                window destroyed, or no key left after a last IDCANCEL).
//                                name is NUL-terminated (matched without regard to case)
//   EndDialog(hdlg, result)      ends the running dialog hdlg with result; 0 when hdlg runs none
// and, in namespace melodi::user:
//   DialogItem, DialogTemplate   a template: caption, style, position and size in dialog units
//                                (4 to a character's width, 8 to its height), items in order
//   add_dialog_template(inst, name, tmpl)   makes a copy of tmpl the template name of module
//                                           inst (the copy is the platform's own: a control
//                                           library keeps and frees what it allocates);
//                                           false, with no template of that name left, when
//                                           memory ran out
//   remove_dialog_templates(inst)           forgets the templates of module inst
//   draw_dialog(tmpl)            the dialog as text: a framed box, one character for 4 by 8
//                                dialog units, the caption in the top edge, texts aligned by
//                                style, push buttons as "[ OK ]", icons as "(*)"; clipped
//   DialogKey, DialogDriver      where a running dialog is drawn and its keys come from
//   install_dialog_driver(d)     installs d (nullptr: the default, which draws on standard
//                                output and reads standard input: a line feed or carriage
//                                return is Enter, ESC is Escape, the end of input is none);
//                                returns the driver it replaces (never null)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/user/window.h"

namespace win {

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr int16_t IDCANCEL = 2;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;

int16_t DialogBoxParam(HINSTANCE hinst, const char* lpszDlgTemp, HWND hwndOwner, DLGPROC dlgprc,
                       LPARAM lParamInit);
BOOL EndDialog(HWND hwndDlg, int16_t nResult);

} // namespace win

namespace melodi::user {

enum class ItemKind { static_text, push_button, icon };

struct DialogItem {
  ItemKind kind;
  int16_t id; // -1 for an item that sends no command
  win::DWORD style;
  int16_t x, y, cx, cy; // dialog units, from the dialog's client area
  std::string text;     // an icon's text names its icon resource
};

struct DialogTemplate {
  win::DWORD style;
  int16_t x, y, cx, cy; // dialog units
  std::string caption;
  std::vector<DialogItem> items;
};

bool add_dialog_template(win::HINSTANCE module, std::string_view name, const DialogTemplate& tmpl);
void remove_dialog_templates(win::HINSTANCE module);
std::string draw_dialog(const DialogTemplate& tmpl);

enum class DialogKey { enter, escape, close, none };

class DialogDriver {
public:
  virtual ~DialogDriver() = default;
  // Shows picture, the running dialog as draw_dialog gives it, once when it starts.
  virtual void draw(std::string_view picture) = 0;
  // Waits for the next key; none when no more will come.
  virtual DialogKey next_key() = 0;
};

DialogDriver* install_dialog_driver(DialogDriver* driver);

} // namespace melodi::user
