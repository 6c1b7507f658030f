// Palette images written as Windows BMP and ICO files, little-endian field by field.
#include "control/imagefile.h"

namespace melodi::control {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kIconDirSize = 6 + 16;

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Bytes of one row of width pixels at bits a pixel, padded to a multiple of 4.
uint32_t row_bytes(int width, int bits) {
  return (static_cast<uint32_t>(width) * static_cast<uint32_t>(bits) + 31) / 32 * 4;
}

// The info header of an image of height rows (an icon's counts its mask's rows too).
void put_info_header(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t image,
                     std::size_t colours) {
  put32(out, kInfoHeaderSize);
  put32(out, static_cast<uint32_t>(width));
  put32(out, static_cast<uint32_t>(height)); // positive: rows bottom-up
  put16(out, 1);                             // planes
  put16(out, static_cast<uint32_t>(bits));
  put32(out, 0); // no compression
  put32(out, image);
  put32(out, 0); // pixels per metre, x and y: unspecified
  put32(out, 0);
  put32(out, static_cast<uint32_t>(colours));
  put32(out, 0); // every colour important
}

void put_palette(std::vector<uint8_t>& out, std::span<const Rgb> palette) {
  for (const Rgb& c : palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
}

// The pixels as rows, bottom row first; 4 bits a pixel keeps the left pixel in the high nibble.
void put_pixels(std::vector<uint8_t>& out, const Raster& image, int bits) {
  const uint32_t stride = row_bytes(image.width(), bits);
  for (int y = image.height() - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < image.width(); ++x) {
      const auto column = static_cast<std::size_t>(x);
      if (bits == 8) {
        row[column] = image.at(x, y);
      } else {
        row[column / 2] |= static_cast<uint8_t>((image.at(x, y) & 0x0F) << (x % 2 ? 0 : 4));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

// The AND mask: one bit a pixel, set where the pixel is see-through; bottom row first.
void put_mask(std::vector<uint8_t>& out, const Raster& image, uint8_t transparent) {
  const uint32_t stride = row_bytes(image.width(), 1);
  for (int y = image.height() - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < image.width(); ++x) {
      if (image.at(x, y) == transparent)
        row[static_cast<std::size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

} // namespace

Raster::Raster(int width, int height, uint8_t background)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

void Raster::set(int x, int y, uint8_t colour) {
  if (x >= 0 && x < width_ && y >= 0 && y < height_)
    pixels_[static_cast<std::size_t>(y * width_ + x)] = colour;
}

void Raster::rect(int x, int y, int w, int h, uint8_t colour) {
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column)
      set(column, row, colour);
  }
}

void Raster::ellipse(double cx, double cy, double rx, double ry, double slant, uint8_t colour) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      double dy = (y + 0.5 - cy) / ry;
      double dx = (x + 0.5 - cx + slant * (y + 0.5 - cy)) / rx;
      if (dx * dx + dy * dy <= 1.0) set(x, y, colour);
    }
  }
}

std::vector<uint8_t> bmp_file(const Raster& image, std::span<const Rgb> palette) {
  const int bits = palette.size() > 16 ? 8 : 4;
  const uint32_t pixels = row_bytes(image.width(), bits) * static_cast<uint32_t>(image.height());
  const auto offset = static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize + 4 * palette.size());
  std::vector<uint8_t> out;
  out.reserve(offset + pixels);
  out.push_back('B');
  out.push_back('M');
  put32(out, offset + pixels);
  put32(out, 0); // reserved
  put32(out, offset);
  put_info_header(out, image.width(), image.height(), bits, pixels, palette.size());
  put_palette(out, palette);
  put_pixels(out, image, bits);
  return out;
}

std::vector<uint8_t> ico_file(const Raster& image, std::span<const Rgb> palette,
                              uint8_t transparent) {
  Raster colours = image;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.at(x, y) == transparent) colours.set(x, y, 0);
    }
  }
  const uint32_t xor_bytes = row_bytes(image.width(), 4) * static_cast<uint32_t>(image.height());
  const uint32_t and_bytes = row_bytes(image.width(), 1) * static_cast<uint32_t>(image.height());
  const auto size =
      static_cast<uint32_t>(kInfoHeaderSize + 4 * palette.size() + xor_bytes + and_bytes);
  std::vector<uint8_t> out;
  out.reserve(kIconDirSize + size);
  put16(out, 0); // reserved
  put16(out, 1); // an icon
  put16(out, 1); // one image
  out.push_back(static_cast<uint8_t>(image.width()));
  out.push_back(static_cast<uint8_t>(image.height()));
  out.push_back(16); // colours
  out.push_back(0);  // reserved
  put16(out, 1);     // planes
  put16(out, 4);     // bits a pixel
  put32(out, size);
  put32(out, kIconDirSize);
  put_info_header(out, image.width(), 2 * image.height(), 4, xor_bytes + and_bytes, palette.size());
  put_palette(out, palette);
  put_pixels(out, colours, 4);
  put_mask(out, image, transparent);
  return out;
}

} // namespace melodi::control
