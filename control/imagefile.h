// control/imagefile: palette images and the Windows BMP and ICO files that hold them.
//
// Offers, in namespace melodi::control:
//   Rgb                       one palette colour, 0 to 255 per channel
//   Raster                    a width by height image of palette indices, row 0 at the top;
//                             set, rect and ellipse clip to the image; at() must be inside
//   bmp_file(image, palette)  a BMP file (file header, info header, palette, rows bottom-up and
//                             padded to 4 bytes) of 4 bits a pixel for 16 colours or 8 bits for
//                             256; palette holds 16 or 256 colours and every index must be below
//                             its size
//   ico_file(image, palette, transparent)   an ICO file of one 16-colour image, its pixels of
//                             index transparent see-through (AND mask set, colour black); the
//                             image at most 255 by 255, palette of exactly 16 colours
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace melodi::control {

struct Rgb {
  uint8_t r, g, b;
};

class Raster {
public:
  Raster(int width, int height, uint8_t background);

  int width() const { return width_; }
  int height() const { return height_; }
  uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  void set(int x, int y, uint8_t colour);
  // Fills the rectangle from (x, y), w by h pixels.
  void rect(int x, int y, int w, int h, uint8_t colour);
  // Fills the ellipse of centre (cx, cy) and radii rx, ry, in pixels, slanted by slant pixels
  // of x for every pixel of y above the centre (a note head leans).
  void ellipse(double cx, double cy, double rx, double ry, double slant, uint8_t colour);

private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

std::vector<uint8_t> bmp_file(const Raster& image, std::span<const Rgb> palette);
std::vector<uint8_t> ico_file(const Raster& image, std::span<const Rgb> palette,
                              uint8_t transparent);

} // namespace melodi::control
