// The library's resources: found by number or name, and the bitmaps and the icon read back by
// an independent reader (tests/tools/imagecheck.py, on Pillow) for size, colour depth and look.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "control/resources.h"
#include "tests/tools/scratch.h"

namespace {

namespace fs = std::filesystem;
using melodi::control::find_bitmap;
using melodi::control::find_dialog;
using melodi::control::find_icon;
using melodi::test::ScratchFolder;
using nlohmann::json;

// bytes as the text a scratch file is written from.
std::string as_text(std::span<const uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

// What the reader says of file, or a null value when it could not read it.
json read_back(const fs::path& file) {
  std::string command =
      std::string(MELODI_PYTHON3) + " " + MELODI_IMAGECHECK + " '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    out.append(buffer, n);
  if (pclose(pipe) != 0) return {};
  return json::parse(out, nullptr, false);
}

struct BitmapCase {
  uint16_t id;
  int width, height, bits;
  const char* light; // just inside the frame, top left: the bevel's light, or a pressed shadow
  const char* dark;  // just inside the frame, bottom right
};

TEST(Resources, BitmapsReadBackWithTheirSizesAndDepths) {
  const ScratchFolder folder{"resources"};
  const BitmapCase cases[] = {
      {8000, 28, 28, 4, "ffffff", "808080"}, // raised
      {8001, 28, 28, 8, "808080", nullptr},  // pressed: the shadow above and left
      {8003, 28, 28, 4, "ffffff", "000000"}, // raised, in black and white
      {8006, 28, 22, 4, "ffffff", "808080"}, // raised
  };
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::span<const uint8_t> bytes = find_bitmap(c.id);
    ASSERT_FALSE(bytes.empty());
    json seen = read_back(folder.write(std::to_string(c.id) + ".bmp", as_text(bytes)));
    ASSERT_TRUE(seen.is_object()) << "the reader could not read it";
    EXPECT_EQ(seen["format"], "BMP");
    EXPECT_EQ(seen["width"], c.width);
    EXPECT_EQ(seen["height"], c.height);
    EXPECT_EQ(seen["bits"], c.bits);
    EXPECT_EQ(seen["palette"], 1 << c.bits);
    EXPECT_EQ(seen["inner"][0], c.light);
    if (c.dark != nullptr) {
      EXPECT_EQ(seen["inner"][1], c.dark);
    }
    EXPECT_GE(seen["used"].size(), 3u - (c.id == 8003)) << "a face, a frame and a note";
  }
}

TEST(Resources, MonochromeBitmapIsBlackAndWhiteOnly) {
  const ScratchFolder folder{"resources"};
  json seen = read_back(folder.write("8003.bmp", as_text(find_bitmap(8003))));
  ASSERT_TRUE(seen.is_object());
  EXPECT_EQ(seen["used"], json::array({"000000", "ffffff"}));
}

TEST(Resources, IconReadsBackAs32By32In16ColoursOverAClearBackground) {
  const ScratchFolder folder{"resources"};
  std::span<const uint8_t> bytes = find_icon("MELODI$ICON");
  ASSERT_FALSE(bytes.empty());
  json seen = read_back(folder.write("melodi.ico", as_text(bytes)));
  ASSERT_TRUE(seen.is_object()) << "the reader could not read it";
  EXPECT_EQ(seen["format"], "ICO");
  EXPECT_EQ(seen["width"], 32);
  EXPECT_EQ(seen["height"], 32);
  EXPECT_EQ(seen["bits"], 4);
  EXPECT_TRUE(seen["corners_clear"]);
  EXPECT_GT(seen["clear"], 0);
  EXPECT_LT(seen["clear"], 32 * 32 - 100) << "the notes cover a good part of it";
}

TEST(Resources, FoundOnlyByTheirOwnNumbersAndNames) {
  for (uint16_t id : std::initializer_list<uint16_t>{0, 7999, 8002, 8004, 8005, 8007}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(find_bitmap(id).empty());
  }
  EXPECT_EQ(find_icon("melodi$icon").data(), find_icon("MELODI$ICON").data());
  EXPECT_TRUE(find_icon("ABOUTBOX").empty());
  EXPECT_TRUE(find_icon("MELODI$ICO").empty());
  EXPECT_EQ(find_dialog("aboutbox"), find_dialog("ABOUTBOX"));
  EXPECT_NE(find_dialog("ABOUTBOX"), nullptr);
  EXPECT_EQ(find_dialog("MELODI$ICON"), nullptr);
}

// The template's frame and items, in template order, as the About box is laid out.
TEST(Resources, AboutBoxTemplate) {
  using melodi::user::ItemKind;
  const melodi::user::DialogTemplate* box = find_dialog("ABOUTBOX");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->style, 0x00C80080u);
  EXPECT_EQ(box->x, 22);
  EXPECT_EQ(box->y, 17);
  EXPECT_EQ(box->cx, 200);
  EXPECT_EQ(box->cy, 97);
  EXPECT_EQ(box->caption, "About MELODI$.VBX");
  const melodi::user::DialogItem expected[] = {
      {ItemKind::static_text, -1, 0x50020001, 0, 5, 200, 8, "MELODI$.VBX"},
      {ItemKind::static_text, -1, 0x50020001, 0, 25, 200, 8,
       "Melodi (Music) Control for Visual Basic"},
      {ItemKind::static_text, -1, 0x50020001, 0, 36, 200, 8, "           "},
      {ItemKind::static_text, -1, 0x50020001, 0, 69, 200, 8, "Version 1.2 "},
      {ItemKind::push_button, 1, 0x50030001, 84, 80, 32, 14, "OK"},
      {ItemKind::icon, -1, 0x50000003, 12, 20, 16, 21, "MELODI$ICON"},
  };
  ASSERT_EQ(box->items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const melodi::user::DialogItem& item = box->items[i];
    const melodi::user::DialogItem& want = expected[i];
    EXPECT_EQ(item.kind, want.kind);
    EXPECT_EQ(item.id, want.id);
    EXPECT_EQ(item.style, want.style);
    EXPECT_EQ(std::tie(item.x, item.y, item.cx, item.cy),
              std::tie(want.x, want.y, want.cx, want.cy));
    EXPECT_EQ(item.text, want.text);
  }
}

} // namespace
