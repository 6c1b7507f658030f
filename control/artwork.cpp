// The toolbox pictures and the icon, drawn pixel by pixel at first use.
#include "control/artwork.h"

#include <numbers>

#include "platform/maths.h"

namespace melodi::control {

constexpr std::array<Rgb, 16> kStandard16{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

namespace {

enum Colour : uint8_t {
  black = 0,
  navy = 4,
  silver = 7,
  grey = 8,
  white = 15,
};

constexpr double kPi = std::numbers::pi;
constexpr uint8_t kCubeBase = 16;
constexpr uint8_t kGreyBase = kCubeBase + 216;
// In the cube, red counts 36, green 6 and blue 1: this is (0, 51, 204).
constexpr uint8_t kDeepBlue = kCubeBase + 6 * 1 + 4;

constexpr std::array<Rgb, 256> make_colours256() {
  std::array<Rgb, 256> colours{};
  for (std::size_t i = 0; i < kStandard16.size(); ++i)
    colours[i] = kStandard16[i];
  for (std::size_t i = 0; i < 216; ++i) {
    auto level = [](std::size_t step) { return static_cast<uint8_t>(step * 51); };
    colours[kCubeBase + i] = {level(i / 36), level(i / 6 % 6), level(i % 6)};
  }
  for (std::size_t i = 0; i < 24; ++i) {
    auto v = static_cast<uint8_t>(8 + i * 10);
    colours[kGreyBase + i] = {v, v, v};
  }
  return colours;
}

// The colours a button is drawn in.
struct ButtonInk {
  uint8_t frame, light, shadow, note;
};

constexpr ButtonInk kColourInk{black, white, grey, navy};
constexpr ButtonInk kMonoInk{black, white, black, black};

// A one-pixel frame, then the bevel: light above and left, shadow below and right (two
// pixels), or for a pressed button one pixel of shadow above and left.
void bevel(Raster& image, const ButtonInk& ink, bool pressed) {
  const int w = image.width();
  const int h = image.height();
  image.rect(0, 0, w, 1, ink.frame);
  image.rect(0, h - 1, w, 1, ink.frame);
  image.rect(0, 0, 1, h, ink.frame);
  image.rect(w - 1, 0, 1, h, ink.frame);
  if (pressed) {
    image.rect(1, 1, w - 2, 1, ink.shadow);
    image.rect(1, 1, 1, h - 2, ink.shadow);
    return;
  }
  image.rect(1, 1, w - 3, 1, ink.light);
  image.rect(1, 1, 1, h - 3, ink.light);
  image.rect(1, h - 3, w - 2, 2, ink.shadow);
  image.rect(w - 3, 1, 2, h - 2, ink.shadow);
}

// An eighth note whose head sits near the bottom of the face and whose stem rises to near its
// top; shift moves it right and down (a pressed button).
void eighth_note(Raster& image, uint8_t ink, int shift) {
  const double h = image.height();
  const double head_y = h * 0.70 + shift;
  const double ry = h * 0.11;
  const int stem_x = 15 + shift;
  const int stem_top = static_cast<int>(h * 0.20) + shift;
  image.ellipse(11.5 + shift, head_y, 4.0, ry, 0.6, ink);
  image.rect(stem_x, stem_top, 2, static_cast<int>(head_y) - stem_top, ink);
  // The flag leaves the stem's top and swings out and back down along half the stem.
  const int flag_length = static_cast<int>(h * 0.45);
  for (int i = 0; i < flag_length; ++i) {
    double t = static_cast<double>(i) / flag_length;
    const auto swing = static_cast<double>(sine(kPi * 0.85 * t));
    int right = stem_x + 2 + static_cast<int>(round_half_away(4.5 * swing));
    int left = t < 0.25 ? stem_x + 2 : right - 1;
    image.rect(left, stem_top + i, right - left + 1, 1, ink);
  }
}

// A raised face of one colour with the eighth note in the middle.
Raster raised_button(int height, uint8_t face, const ButtonInk& ink) {
  Raster image(28, height, face);
  bevel(image, ink, false);
  eighth_note(image, ink.note, 0);
  return image;
}

} // namespace

constexpr std::array<Rgb, 256> kColours256 = make_colours256();

Raster button_up() {
  return raised_button(28, silver, kColourInk);
}

// The pressed face darkens from top to bottom in the grey ramp, under a note of a deep blue.
Raster button_down() {
  Raster image(28, 28, silver);
  for (int y = 2; y < 27; ++y)
    image.rect(2, y, 25, 1, static_cast<uint8_t>(kGreyBase + 19 - y / 5));
  bevel(image, kColourInk, true);
  eighth_note(image, kDeepBlue, 1);
  return image;
}

Raster button_monochrome() {
  return raised_button(28, white, kMonoInk);
}

Raster button_ega() {
  return raised_button(22, silver, kColourInk);
}

// Two note heads, their stems and a thick slanted beam, each outlined in black.
Raster melodi_icon() {
  Raster image(32, 32, kIconClear);
  for (auto [ink, grow] : {std::pair{black, 1.0}, std::pair{navy, 0.0}}) {
    image.ellipse(8.0, 25.0, 5.0 + grow, 3.5 + grow, 0.5, ink);
    image.ellipse(24.0, 21.0, 5.0 + grow, 3.5 + grow, 0.5, ink);
    const int g = static_cast<int>(grow);
    image.rect(11 - g, 6 - g, 2 + 2 * g, 19, ink);
    image.rect(27 - g, 2 - g, 2 + 2 * g, 19, ink);
    for (int x = 11 - g; x <= 28 + g; ++x) {
      int top = 6 - (x - 11) * 4 / 17 - g;
      image.rect(x, top, 1, 4 + 2 * g, ink);
    }
  }
  return image;
}

} // namespace melodi::control
