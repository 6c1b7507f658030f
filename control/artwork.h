// control/artwork: the pictures of the library's resources, as palette images.
//
// Offers, in namespace melodi::control:
//   kStandard16        the 16 colours of a standard display, in the usual order
//   kColours256        kStandard16, then a 6 by 6 by 6 colour cube, then 24 greys
//   button_up()              28 by 28, an eighth note on a raised button face (16 colours)
//   button_down()            28 by 28, the same button pressed in (256 colours: a shaded face)
//   button_monochrome()      28 by 28, the raised button in black and white only
//   button_ega()             28 by 22, the raised button for EGA displays (16 colours)
//   melodi_icon()            32 by 32, two beamed eighth notes (16 colours); kIconClear marks
//                            the see-through pixels
#pragma once

#include <array>

#include "control/imagefile.h"

namespace melodi::control {

extern const std::array<Rgb, 16> kStandard16;
extern const std::array<Rgb, 256> kColours256;
inline constexpr uint8_t kIconClear = 13;

Raster button_up();
Raster button_down();
Raster button_monochrome();
Raster button_ega();
Raster melodi_icon();

} // namespace melodi::control
