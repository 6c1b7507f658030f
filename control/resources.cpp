// The library's resources: toolbox bitmaps and the icon as file images built at first use, and
// the About dialog's template, whose version line shows the version the build defines.
#include "control/resources.h"

#include <strings.h>

#include <string>
#include <vector>

#include "control/artwork.h"

namespace melodi::control {
namespace {

// Serves pictures and the dialog template from function-local statics, each built on the first
// call that needs it and then left unchanged. The finders return views or pointers into those
// statics, so callers own nothing and must not free it. Registration goes through the same dialog
// lookup, so both see one template.
struct Bitmap {
  uint16_t id;
  std::vector<uint8_t> bytes;
};

const std::vector<Bitmap>& bitmaps() {
  static const std::vector<Bitmap> all{
      {8000, bmp_file(button_up(), kStandard16)},
      {8001, bmp_file(button_down(), kColours256)},
      {8003, bmp_file(button_monochrome(), kStandard16)},
      {8006, bmp_file(button_ega(), kStandard16)},
  };
  return all;
}

constexpr const char* kIconName = "MELODI$ICON";
constexpr const char* kAboutBoxName = "ABOUTBOX";

bool same_name(std::string_view name, const char* resource) {
  // The copy supplies the terminating NUL that strcasecmp needs and a string_view does not
  // guarantee.
  return strcasecmp(std::string(name).c_str(), resource) == 0;
}

// Every text is a centred static text across the whole dialog.
user::DialogItem centred_text(int16_t y, std::string text) {
  constexpr win::DWORD kStyle = win::WS_CHILD | win::WS_VISIBLE | win::WS_GROUP | win::SS_CENTER;
  // Starting at 0 with width 200, the item spans the dialog's full width, so SS_CENTER centres the
  // text in the dialog.
  return {user::ItemKind::static_text, -1, kStyle, 0, y, 200, 8, std::move(text)};
}

user::DialogTemplate about_box() {
  constexpr win::DWORD kOkStyle =
      win::WS_CHILD | win::WS_VISIBLE | win::WS_GROUP | win::WS_TABSTOP | win::BS_DEFPUSHBUTTON;
  constexpr win::DWORD kIconStyle = win::WS_CHILD | win::WS_VISIBLE | win::SS_ICON;
  // The width of 200 is tied to centred_text and to the button: 84 plus half of 32 is 100, the
  // middle. Changing it means moving both. The icon item carries the name that find_icon matches.
  return {win::DS_MODALFRAME | win::WS_CAPTION | win::WS_SYSMENU,
          22,
          17,
          200,
          97,
          "About MELODI$.VBX",
          {
              centred_text(5, "MELODI$.VBX"),
              centred_text(25, "Melodi (Music) Control for Visual Basic"),
              centred_text(36, std::string(11, ' ')),
              centred_text(69, "Version " MELODI_VERSION " "),
              {user::ItemKind::push_button, win::IDOK, kOkStyle, 84, 80, 32, 14, "OK"},
              {user::ItemKind::icon, -1, kIconStyle, 12, 20, 16, 21, kIconName},
          }};
}

} // namespace

std::span<const uint8_t> find_bitmap(uint16_t id) {
  for (const Bitmap& bitmap : bitmaps()) {
    if (bitmap.id == id) return bitmap.bytes;
  }
  // An unlisted number such as 8002 ends here with an empty span.
  return {};
}

std::span<const uint8_t> find_icon(std::string_view name) {
  // Built on the first call even when the name does not match.
  static const std::vector<uint8_t> icon = ico_file(melodi_icon(), kStandard16, kIconClear);
  return same_name(name, kIconName) ? std::span<const uint8_t>(icon) : std::span<const uint8_t>();
}

const user::DialogTemplate* find_dialog(std::string_view name) {
  static const user::DialogTemplate tmpl = about_box();
  return same_name(name, kAboutBoxName) ? &tmpl : nullptr;
}

bool register_resources(win::HINSTANCE module) {
  // The dereference relies on find_dialog matching this same constant, which it does, so the
  // pointer is not null.
  return user::add_dialog_template(module, kAboutBoxName, *find_dialog(kAboutBoxName));
}

} // namespace melodi::control
