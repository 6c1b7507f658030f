// control/resources: the resources compiled into the library, found by number or name.
//
// Offers, in namespace melodi::control:
//   kIdBmpPalette (8000)         the first toolbox picture; the others follow as the host expects
//   find_bitmap(id)              the bytes of toolbox bitmap id as a Windows BMP file: 8000 (up,
//                                28 by 28, 16 colours), 8001 (down, 28 by 28, 256 colours),
//                                8003 (monochrome displays, 28 by 28, 16 colours, black and
//                                white only), 8006 (EGA displays, 28 by 22, 16 colours); empty
//                                for any other number
//   find_icon(name)              the bytes of icon "MELODI$ICON" (32 by 32, 16 colours) as a
//                                Windows ICO file; names match without regard to case; empty
//                                for any other name
//   find_dialog(name)            the dialog template "ABOUTBOX" (names match without regard to
//                                case); null for any other name
//   register_resources(module)   makes the dialog templates those of module with platform/user's
//                                dialogs, so DialogBoxParam(module, "ABOUTBOX", ...) finds them;
//                                false when memory ran out
// The bytes are built at first use and live as long as the library; the spans stay valid.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/user/dialog.h"

namespace melodi::control {

inline constexpr uint16_t kIdBmpPalette = 8000;

std::span<const uint8_t> find_bitmap(uint16_t id);
std::span<const uint8_t> find_icon(std::string_view name);
const user::DialogTemplate* find_dialog(std::string_view name);
bool register_resources(win::HINSTANCE module);

} // namespace melodi::control
